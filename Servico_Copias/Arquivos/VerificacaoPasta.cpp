/*
 * Checks a folder copy through TComparacao, either by walking the source trees
 * (VerificarCopiaPasta) or by walking the manifest's items (VerificarItensPasta). A file the
 * registry noted goes to Copiado, which reads back only the copy. Any other file goes to Arquivo,
 * which compares it with the source as it is now. Preparar must run on the registry first, so
 * Buscar can be called from several threads. File and byte counts are atomics shared by the
 * comparing threads, and the first difference leaves through Falhar as an EvmErro.
 */
#include "Arquivos/VerificacaoPasta.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "Arquivos/ArvoreArquivos.h"
#include "Arquivos/CopiaParalela.h"
#include "Arquivos/FileManager.Util.h"
#include "Arquivos/ManifestoPasta.h"
#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/Erros.h"
#include "Zip/Crc32.h"

namespace velmarith {

namespace fs = std::filesystem;
using namespace FileManager;

namespace {

// Reads go 1 MiB at a time; a 2.5 MiB file takes three reads, and the short last one ends the
// MesmosBytes loop.
constexpr size_t TAMANHO_BLOCO = 1 << 20;

using TArquivoC = std::unique_ptr<FILE, int (*)(FILE*)>;

// Null when fopen fails, with errno left for the caller; unique_ptr never calls fclose on a null
// handle.
TArquivoC Abrir(const fs::path& ACaminho) {
  return TArquivoC(std::fopen(ACaminho.c_str(), "rb"), &std::fclose);
}

class TComparacao {
 public:
  // FExcluir keeps only a reference, so AExcluir must outlive the comparison; VerificarItensPasta
  // passes a static empty vector for this.
  TComparacao(const std::string& ADestino, bool AConteudo, fs::file_time_type AInicio,
              const std::vector<std::string>& AExcluir, const TRegistroCopia* ARegistro)
      : FDestino(ADestino),
        FConteudo(AConteudo),
        FInicio(AInicio),
        FExcluir(AExcluir),
        FRegistro(ARegistro) {}

  void Origem(const std::string& AOrigem);
  // Every file the manifest lists must have a note; Falhar throws, so a null lido is never
  // dereferenced.
  void Registrado(const fs::path& ACopia) {
    const TArquivoCopiado* lido = FRegistro ? FRegistro->Buscar(ACopia.native()) : nullptr;
    if (!lido) Falhar(ACopia, "arquivo ausente do registro da cópia");
    Copiado(ACopia, *lido);
  }
  TVerificacaoPasta Resultado() const { return {FArquivos.load(), FBytes.load()}; }

 private:
  void Arquivo(const fs::path& AOrigem, const fs::path& ACopia);
  void Copiado(const fs::path& ACopia, const TArquivoCopiado& ALido);
  static bool MesmosBytes(FILE* AOrigem, FILE* ACopia);
  void Conferido(uint64_t ABytes) {
    ++FArquivos;
    FBytes += ABytes;
  }
  [[noreturn]] void Falhar(const fs::path& ACopia, const std::string& AMotivo) const {
    throw EvmErro("Verificação da cópia falhou: " + ACopia.string() + ": " + AMotivo);
  }

  std::string FDestino;
  bool FConteudo;
  fs::file_time_type FInicio;
  const std::vector<std::string>& FExcluir;
  const TRegistroCopia* FRegistro;
  // Atomic because Conferido may run on worker threads when contents are compared.
  std::atomic<uint64_t> FArquivos{0}, FBytes{0};
};

// One buffer per thread that compares, kept between its files.
std::vector<char>& Bloco(int AQual) {
  // Index 0 serves the source or the copy read back, and index 1 the copy in MesmosBytes; resize
  // does nothing after a thread's first call.
  thread_local std::vector<char> blocos[2];
  blocos[AQual].resize(TAMANHO_BLOCO);
  return blocos[AQual];
}

// A source that is a file is looked for by its file name at the copy's top, while a folder is
// walked into FDestino plus its last component.
void TComparacao::Origem(const std::string& AOrigem) {
  if (!IsDirectory(AOrigem)) {
    const std::string nome = fs::path(AOrigem).filename().string();
    if (!NomeReservado(nome)) Arquivo(AOrigem, FDestino + nome);
    return;
  }
  const std::string nome = UltimoComponente(AOrigem);
  if (NomeReservado(nome)) return;
  // With an empty component, the tree maps straight onto the copy's top and relative paths get no
  // prefix.
  const std::string prefixo = nome.empty() ? "" : nome + "/";
  const fs::path alvo = FDestino + nome;
  // Files whose bytes are compared are compared on every core while the
  // walk goes on; the first difference stops the walk and is raised. By
  // names and sizes a file costs one status call, less than handing it
  // over to another thread: the walk's thread compares it.
  TOperacoesCopia operacoes;
  operacoes.Arquivo = [this](const fs::path& ADisco, const fs::path& ACopia, bool) {
    Arquivo(ADisco, ACopia);
    return TDesfechoCopia{};
  };
  operacoes.AtributosPasta = [](const fs::path&, const fs::path&) {};
  std::optional<TCopiaParalela> paralela;
  // Without content comparison, paralela stays empty and every callback below compares on the
  // walk's thread.
  if (FConteudo) paralela.emplace(operacoes, false, nullptr, nullptr, nullptr);
  TVisitaArvore visita;
  // A reserved folder skips only the presence check; it is still entered so that each EntrarPasta
  // keeps its SairPasta in FimDiretorio.
  visita.Diretorio = [&](const fs::path& ADisco, const std::string& ARelativo) {
    std::error_code erro;
    if (!NomeReservado(prefixo + ARelativo) && !fs::is_directory(alvo / ARelativo, erro))
      Falhar(alvo / ARelativo, "pasta ausente");
    if (paralela) paralela->EntrarPasta(ADisco, alvo / ARelativo, false);
  };
  visita.FimDiretorio = [&](const fs::path&, const std::string&) {
    if (paralela) paralela->SairPasta();
  };
  visita.Arquivo = [&](const fs::path& ADisco, const std::string& ARelativo) {
    if (NomeReservado(prefixo + ARelativo)) return;
    if (paralela)
      paralela->Arquivo(ADisco, alvo / ARelativo);
    else
      Arquivo(ADisco, alvo / ARelativo);
  };
  // Link targets are compared as text, without following them. A copy link that is missing yields
  // an empty path, which differs from the source's target.
  visita.Link = [&](const fs::path& ADisco, const std::string& ARelativo) {
    if (NomeReservado(prefixo + ARelativo)) return;
    std::error_code erro, erroCopia;
    const fs::path destino = fs::read_symlink(ADisco, erro);
    if (erro) return;  // changed under the walk
    if (fs::read_symlink(alvo / ARelativo, erroCopia) != destino)
      Falhar(alvo / ARelativo, "link ausente ou diferente");
  };
  // The copy itself is left out of the walk, so a destination inside a source tree is not compared
  // with itself.
  std::vector<fs::path> excluir{alvo};
  excluir.insert(excluir.end(), FExcluir.begin(), FExcluir.end());
  PercorrerArvore(AOrigem, visita, excluir);
  // Runs after the walk, so files handed to workers are settled before the next source or
  // Resultado.
  if (paralela) paralela->Concluir();
}

void TComparacao::Arquivo(const fs::path& AOrigem, const fs::path& ACopia) {
  if (FRegistro) {
    if (const TArquivoCopiado* lido = FRegistro->Buscar(ACopia.native()))
      return Copiado(ACopia, *lido);
  }
  // Not placed by this copy (passed over, or new in the source): compared
  // with the source as it is now.
  TArquivoC origem = Abrir(AOrigem);
  if (!origem) {
    if (FalhaDePassagem(errno)) return;  // the copy passed it over too
    throw ErroSistema(errno);
  }
  std::error_code erro;
  // For example, a source written at 10:00:59 with AInicio at 10:01:00 gives 10:01:01 >= 10:01:00,
  // so it counts as changed. A time that cannot be read also counts as changed.
  const auto quando = fs::last_write_time(AOrigem, erro);
  // Two seconds of slack for file systems that keep coarse times.
  const bool mudou = erro || quando + std::chrono::seconds(2) >= FInicio;
  const uint64_t tamanho = fs::file_size(AOrigem, erro);
  TArquivoC copia = Abrir(ACopia);
  if (!copia) {
    // A changed source excuses a missing copy, and below it excuses a size or content difference
    // too.
    if (mudou) return;
    Falhar(ACopia, errno == ENOENT ? "arquivo ausente" : TextoErroSistema(errno));
  }
  const uint64_t tamanhoCopia = fs::file_size(ACopia, erro);
  if (erro) Falhar(ACopia, erro.message());
  if (tamanhoCopia != tamanho) {
    if (mudou) return;
    Falhar(ACopia,
           "tamanho " + std::to_string(tamanhoCopia) + " em vez de " + std::to_string(tamanho));
  }
  if (FConteudo && !MesmosBytes(origem.get(), copia.get()) && !mudou)
    Falhar(ACopia, "conteúdo diferente da origem");
  Conferido(tamanho);
}

// A file the copy placed is compared with the version it read, whatever
// the source became after: the size, and the CRC of what the copy holds
// now against that of the bytes read, when contents are compared. The copy
// is read back; the source is not read again.
void TComparacao::Copiado(const fs::path& ACopia, const TArquivoCopiado& ALido) {
  uint64_t tamanho = 0;
  uint32_t crc = 0;
  try {
    // The CRC path needs both this check's AConteudo and a registry that recorded contents;
    // otherwise only the copy's status and size are checked.
    if (FConteudo && FRegistro->Conteudo()) {
      plataforma::TArquivoLeitura copia(ACopia.string());
      std::vector<char>& bloco = Bloco(0);
      for (size_t lidos; (lidos = copia.Ler(bloco.data(), TAMANHO_BLOCO)) > 0;) {
        crc = Crc32(crc, bloco.data(), lidos);
        tamanho += lidos;
      }
    } else {
      const auto estado = plataforma::EstadoCaminho(ACopia.string(), false);
      if (!estado.Regular) Falhar(ACopia, "não é um arquivo");
      tamanho = estado.Tamanho;
    }
  } catch (const EOSError& e) {
    Falhar(ACopia, e.Codigo() == ENOENT ? "arquivo ausente" : TextoErroSistema(e.Codigo()));
  }
  if (tamanho != ALido.Tamanho)
    Falhar(ACopia,
           "tamanho " + std::to_string(tamanho) + " em vez de " + std::to_string(ALido.Tamanho));
  if (FConteudo && FRegistro->Conteudo() && crc != ALido.Crc)
    Falhar(ACopia, "conteúdo diferente da origem");
  Conferido(tamanho);
}

// Both files are read in lockstep, and ferror is checked before comparing, so a read error is
// raised rather than reported as a difference. Equal chunks shorter than a block mean both files
// ended together.
bool TComparacao::MesmosBytes(FILE* AOrigem, FILE* ACopia) {
  std::vector<char>&blocoOrigem = Bloco(0), &blocoCopia = Bloco(1);
  for (;;) {
    const size_t a = std::fread(blocoOrigem.data(), 1, TAMANHO_BLOCO, AOrigem);
    const size_t b = std::fread(blocoCopia.data(), 1, TAMANHO_BLOCO, ACopia);
    if (std::ferror(AOrigem) || std::ferror(ACopia)) throw ErroSistema(errno ? errno : EIO);
    if (a != b || std::memcmp(blocoOrigem.data(), blocoCopia.data(), a) != 0) return false;
    if (a < TAMANHO_BLOCO) return true;
  }
}

}  // namespace

TVerificacaoPasta VerificarCopiaPasta(const std::vector<std::string>& AOrigens,
                                      const std::string& ADestino, bool AConteudo,
                                      fs::file_time_type AInicio,
                                      const std::vector<std::string>& AExcluir,
                                      const TRegistroCopia* ARegistro) {
  if (ARegistro) ARegistro->Preparar();  // read by several threads from here on
  TComparacao comparacao(ADestino, AConteudo, AInicio, AExcluir, ARegistro);
  for (const auto& origem : AOrigens) comparacao.Origem(origem);
  return comparacao.Resultado();
}

TVerificacaoPasta VerificarItensPasta(const std::vector<TItemManifesto>& AItens,
                                      const std::string& ADestino, bool AConteudo,
                                      const TRegistroCopia& ARegistro) {
  ARegistro.Preparar();
  static const std::vector<std::string> nenhuma;  // held by reference
  // AInicio is never used here, because every file goes through Registrado and never through
  // Arquivo.
  TComparacao comparacao(ADestino, AConteudo, {}, nenhuma, &ARegistro);
  for (const auto& item : AItens) {
    const fs::path caminho = ADestino + item.Caminho;
    std::error_code erro;
    // symlink_status does not follow links, so a link to a folder fails the 'd' check; an error
    // gives a not-found status, which fails both checks.
    const auto estado = fs::symlink_status(caminho, erro);
    if (item.Tipo == 'd' && !fs::is_directory(estado))
      throw EvmErro("Verificação da cópia falhou: " + caminho.string() + ": pasta ausente");
    if (item.Tipo == 'l' && !fs::is_symlink(estado))
      throw EvmErro("Verificação da cópia falhou: " + caminho.string() + ": link ausente");
    if (item.Tipo == 'f') comparacao.Registrado(caminho);
  }
  return comparacao.Resultado();
}

}  // namespace velmarith
