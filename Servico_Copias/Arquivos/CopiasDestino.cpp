#include "Arquivos/CopiasDestino.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "Arquivos/FileManager.Util.h"
#include "Comum/Cancelamento.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Erros.h"
#include "Plataforma/Sincronizacao.h"
#include "Zip/VerificacaoZip.h"

namespace velmarith {

namespace fs = std::filesystem;
using namespace FileManager;

// The name a copy that failed verification is kept under: the suffix before
// the extension of an archive, after a folder's name.
std::string NomeReprovada(const std::string& ANome) {
  const std::string zip = ".zip";
  if (!ANome.ends_with(zip)) return ANome + SUFIXO_REPROVADA;
  return ANome.substr(0, ANome.size() - zip.size()) + SUFIXO_REPROVADA + zip;
}

// Moves the copy at ACaminho aside under its failed name, replacing an older
// one of that name; what cannot be moved is removed.
void GuardarReprovada(const std::string& ACaminho, const std::string& ADiretorio,
                      const std::string& ANome) {
  const std::string reprovada = ADiretorio + NomeReprovada(ANome);
  std::error_code erro;
  fs::remove_all(reprovada, erro);
  fs::rename(ACaminho, reprovada, erro);
  if (erro) fs::remove_all(ACaminho, erro);
}

// Moves the finished archive into the destination under a temporary name,
// makes it durable, reads it back there and only then gives it its final
// name: a crash never leaves a short archive that looks like a backup, and
// an archive that does not read back never takes a backup's name. The
// archive is readable by the service's user alone, also when copied to
// another file system.
std::string ColocarNoDestino(const std::string& AArquivo, const std::string& ADiretorio,
                             const std::string& ANome, const TVerificar& AVerificar) {
  const std::string parcial = ADiretorio + "." + ANome + SUFIXO_PARCIAL;
  const std::string final = ADiretorio + ANome;
  std::error_code erro;
  fs::permissions(AArquivo, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, erro);
  if (erro) throw ErroSistema(erro.value(), AArquivo);
  fs::rename(AArquivo, parcial, erro);
  if (erro) {  // another volume: copy it
    try {
      fs::remove(parcial, erro);
      plataforma::CopiarConteudo(AArquivo, parcial);
    } catch (...) {
      fs::remove(parcial, erro);
      throw;
    }
  }
  std::string verificacao;
  try {
    SincronizarArquivo(parcial);
    try {
      verificacao = AVerificar(parcial);
    } catch (const ETarefaCancelada&) {
      fs::remove(parcial, erro);  // not read to its end: neither good nor failed
      throw;
    } catch (...) {
      GuardarReprovada(parcial, ADiretorio, ANome);
      throw;
    }
    fs::rename(parcial, final);
  } catch (const fs::filesystem_error& e) {
    fs::remove(parcial, erro);
    throw ErroSistema(e.code().value(), e.path1().string());
  } catch (...) {
    fs::remove(parcial, erro);
    throw;
  }
  SincronizarDiretorio(ADiretorio);
  if (IsFile(AArquivo)) Delete(AArquivo, false);
  return verificacao;
}

bool MarcaTempoValida(const std::string& ATexto) {
  // yyyymmdd_hhnnss
  if (ATexto.size() != 15 || ATexto[8] != '_') return false;
  for (size_t i = 0; i < ATexto.size(); ++i)
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(ATexto[i]))) return false;
  return true;
}

// Archives of this task that a crash left under their temporary names: they
// never count as copies, and the next archive run removes them.
void LimparParciais(const std::string& AD, const std::string& ANome) {
  TArquiveList encontrados;
  if (!GetFiles(AD, "." + ANome + "_*" + SUFIXO_PARCIAL, encontrados, false)) return;
  const std::string fim = std::string(".zip") + SUFIXO_PARCIAL;
  for (const auto& item : encontrados.Items()) {
    const std::string nome = fs::path(item->Path()).filename().string();
    const size_t inicio = ANome.size() + 2;
    if (nome.size() != inicio + 15 + fim.size() || nome.compare(1, ANome.size(), ANome) != 0 ||
        nome[inicio - 1] != '_' || !MarcaTempoValida(nome.substr(inicio, 15)) ||
        !nome.ends_with(fim))
      continue;
    std::error_code erro;
    fs::remove(item->Path(), erro);
  }
}

// Folders of this task that a failed time-stamped run left under their
// hidden names.
void LimparPastasParciais(const std::string& AD, const std::string& ANome) {
  TArquiveList encontrados;
  if (!IsDirectory(AD) ||
      !GetFiles(AD, "." + ANome + "_????????_??????" + SUFIXO_PARCIAL, encontrados, false))
    return;
  for (const auto& item : encontrados.Items()) {
    const std::string nome = fs::path(item->Path()).filename().string();
    if (IsDirectory(item->Path()) && MarcaTempoValida(nome.substr(ANome.size() + 2, 15)))
      Delete(item->Path(), true);
  }
}

// What a run of this task that died left in the staging folder: its
// archive, and the writer's temporary file beside it (the archive's name and
// six more characters). Other tasks' files are left alone.
void LimparPreparo(const std::string& APasta, const std::string& ANome) {
  std::error_code erro;
  for (fs::directory_iterator it(APasta, erro), fim; !erro && it != fim; it.increment(erro)) {
    std::string nome = it->path().filename().string();
    const size_t zip = nome.rfind(".zip");
    if (zip == std::string::npos || (nome.size() != zip + 4 && nome.size() != zip + 11) ||
        (nome.size() == zip + 11 && nome[zip + 4] != '.'))
      continue;
    nome.resize(zip);
    if (nome != ANome && !(nome.size() == ANome.size() + 16 && nome.starts_with(ANome + "_") &&
                           MarcaTempoValida(nome.substr(ANome.size() + 1))))
      continue;
    std::error_code e;
    fs::remove(it->path(), e);
  }
}

// Archives of the task in the folder D: its fixed name and its time-stamped names.
bool ArquivoDaTarefa(const std::string& ANomeArquivo, const std::string& ANome) {
  if (ANomeArquivo == ANome + ".zip") return true;
  return ANomeArquivo.size() == ANome.size() + 1 + 15 + 4 &&
         ANomeArquivo.compare(0, ANome.size() + 1, ANome + "_") == 0 &&
         ANomeArquivo.ends_with(".zip") &&
         MarcaTempoValida(ANomeArquivo.substr(ANome.size() + 1, 15));
}

bool PastaDaTarefa(const std::string& ANomePasta, const std::string& ANome) {
  return ANomePasta.size() == ANome.size() + 1 + 15 &&
         ANomePasta.compare(0, ANome.size() + 1, ANome + "_") == 0 &&
         MarcaTempoValida(ANomePasta.substr(ANome.size() + 1));
}

}  // namespace velmarith
