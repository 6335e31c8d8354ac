#include "Zip/EntradaDisco.h"

#include <cerrno>
#include <filesystem>

#include "Comum/Windows1252.h"
#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Erros.h"

namespace velmarith::zip {

namespace fs = std::filesystem;

namespace {

// File type bits of the Unix mode in an entry's external attributes, and the
// MS-DOS directory and read-only attributes Windows readers look at.
constexpr uint32_t MODO_ARQUIVO = 0100000;
constexpr uint32_t MODO_DIRETORIO = 0040000;
constexpr uint32_t MODO_LINK = 0120000;
constexpr uint32_t DOS_DIRETORIO = 0x10;
constexpr uint32_t DOS_SOMENTE_LEITURA = 0x01;

}  // namespace

TEntradaDisco LerEntrada(const std::string& ACaminho, const std::string& ANome, bool ADiretorio) {
  // Entry names are marked UTF-8. A file name in a legacy single-byte
  // encoding is taken as Windows-1252, so readers show its letters.
  TEntradaDisco e{ACaminho, Utf8Valida(ANome) ? ANome : Windows1252ParaUtf8(ANome), ADiretorio};
  plataforma::TEstadoArquivo estado;
  try {
    estado = plataforma::EstadoCaminho(ACaminho, true);
  } catch (const EOSError& erro) {
    throw EvmErro(ACaminho + ": " + TextoErroSistema(erro.Codigo()));
  }
  e.Modificacao = estado.Modificacao();
  e.Permissoes = estado.Permissoes();
  e.Uid = estado.Dono;
  e.Gid = estado.Grupo;
  if (!ADiretorio) e.Tamanho = estado.Tamanho;
  return e;
}

// A link entry: the Unix link type with every permission, the target as
// its data, as Unix zip tools store it, so readers make a link again.
TEntradaDisco LerLink(const std::string& ACaminho, const std::string& ANome) {
  TEntradaDisco e{ACaminho, Utf8Valida(ANome) ? ANome : Windows1252ParaUtf8(ANome), false};
  std::error_code erro;
  e.AlvoLink = fs::read_symlink(ACaminho, erro).string();
  if (erro) throw EvmErro(ACaminho + ": " + erro.message());
  e.Link = true;
  e.Permissoes = 0777;
  try {
    const plataforma::TEstadoArquivo estado = plataforma::EstadoCaminho(ACaminho, false);
    e.Modificacao = estado.Modificacao();
    e.Uid = estado.Dono;
    e.Gid = estado.Grupo;
  } catch (const EOSError&) {
    // read a moment ago: the link's own time and owner are not worth failing for
  }
  e.Tamanho = e.AlvoLink.size();
  return e;
}

// A file that went away or became unreadable between the listing and its
// reading is left out, as one unreadable at the listing is; any other
// failure fails the archive.
bool Omissivel(int ACodigo) { return ACodigo == ENOENT || ACodigo == EACCES || ACodigo == EPERM; }

uint32_t AtributosExternos(const TEntradaDisco& AEntrada) {
  uint32_t atributos = AEntrada.Permissoes << 16;
  if (AEntrada.Diretorio)
    atributos |= (MODO_DIRETORIO << 16) | DOS_DIRETORIO;
  else if (AEntrada.Link)
    atributos |= MODO_LINK << 16;
  else
    atributos |= MODO_ARQUIVO << 16;
  if ((AEntrada.Permissoes & 0222) == 0) atributos |= DOS_SOMENTE_LEITURA;
  return atributos;
}

}  // namespace velmarith::zip
