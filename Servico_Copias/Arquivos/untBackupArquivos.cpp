#include "untBackupArquivos.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "Erros.h"
#include "FileManager.Compress.h"
#include "FileManager.Util.h"
#include "ListaTexto.h"
#include "Plataforma/Sincronizacao.h"
#include "System.Logger.h"
#include "untEventos.h"
#include "untUtil.h"

namespace velmarith {

namespace fs = std::filesystem;
using namespace FileManager;

namespace {

const char* const FONTE_EVENTOS = "Velmarith";
const char* const SUFIXO_PARCIAL = ".velmarith-parcial";

// The task name becomes a file name in the destination: it must stay there.
void ValidarNomeTarefa(const std::string& ANome) {
  if (ANome.empty() || ANome == "." || ANome == ".." ||
      ANome.find_first_of(std::string("/\0", 2)) != std::string::npos)
    throw EvmErro("Nome de tarefa inválido para nome de arquivo: \"" + ANome + "\"");
}

// CreateDirectory does not report a folder it could not make; the job says
// which folder and why, before anything is copied into it.
void GarantirDiretorio(const std::string& ADiretorio) {
  if (IsDirectory(ADiretorio)) return;
  CreateDirectory(ADiretorio, true);
  if (IsDirectory(ADiretorio)) return;
  std::error_code erro;
  fs::create_directories(ADiretorio, erro);
  throw EvmErro("Não foi possível criar a pasta " + ADiretorio + ": " +
                (erro ? erro.message() : std::string("não é uma pasta")));
}

// The archive is built in a folder of the service's own under the
// temporary directory (never at a name another user could lay out first).
std::string PastaTemporariaPrivada() {
  const std::string pasta = GetTempDirectory() + "Velmarith/";
  std::error_code erro;
  if (fs::create_directory(pasta, erro))
    fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace, erro);
  if (!fs::is_directory(fs::symlink_status(pasta, erro)))
    throw EvmErro("A pasta temporária " + pasta + " não é uma pasta");
  return pasta;
}

// Moves the finished archive into the destination under a temporary name,
// makes it durable and only then gives it its final name: a crash never
// leaves a short archive that looks like a backup.
void ColocarNoDestino(const std::string& AArquivo, const std::string& ADiretorio,
                      const std::string& ANome) {
  const std::string parcial = ADiretorio + "." + ANome + SUFIXO_PARCIAL;
  const std::string final = ADiretorio + ANome;
  std::error_code erro;
  fs::rename(AArquivo, parcial, erro);
  if (erro) {  // another volume: copy it
    fs::copy_file(AArquivo, parcial, fs::copy_options::overwrite_existing, erro);
    if (erro) {
      const int codigo = erro.value();
      fs::remove(parcial, erro);
      throw ErroSistema(codigo);
    }
  }
  try {
    SincronizarArquivo(parcial);
    fs::rename(parcial, final);
  } catch (const fs::filesystem_error& e) {
    fs::remove(parcial, erro);
    throw ErroSistema(e.code().value());
  } catch (...) {
    fs::remove(parcial, erro);
    throw;
  }
  SincronizarDiretorio(ADiretorio);
  if (IsFile(AArquivo)) Delete(AArquivo, false);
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

void CopiarCompactado(const TArquiveList& AOrigens, const std::string& AD, const std::string& ANome,
                      const std::string& ANomeZip, const TSenhaZip& ASenha) {
  const std::string z = PastaTemporariaPrivada() + ANomeZip;
  // An archive left by a failed run would otherwise be added to.
  if (IsFile(z)) Delete(z, false);
  CompressFiles(AOrigens, z, ASenha);
  GarantirDiretorio(AD);
  ColocarNoDestino(z, AD, ANomeZip);
  LimparParciais(AD, ANome);
}

void CopiarPasta(const TArquiveList& AOrigens, const std::string& AT) {
  GarantirDiretorio(AT);
  for (const auto& origem : AOrigens.Items()) Copy(origem->Path(), AT, true);
}

void RegistrarEventoSeguro(const std::string& ATexto, uint16_t ATipo) {
  try {
    RegistrarEvento(ATexto, "", FONTE_EVENTOS, ATipo, 0, 0);
  } catch (...) {
    // The writer's outcome is not looked at; the post-backup events still run.
  }
}

}  // namespace

void DeleteOldCopies(const std::string& ADiretorio, const std::string& ANome, int AManter,
                     bool ACompactado, const std::string& AProtegido) {
  if (AManter <= 0) return;
  const std::string extensao = ACompactado ? ".zip" : "";
  TArquiveList encontrados;
  GetFiles(ADiretorio, ANome + "_????????_??????" + extensao, encontrados, false);
  // Wildcards in a task name are letters of the name, and only our own time
  // stamps count: other tasks' copies and other files are never pruned.
  TArquiveList copias;
  for (const auto& item : encontrados.Items()) {
    const std::string nome = fs::path(item->Path()).filename().string();
    if (nome.compare(0, ANome.size() + 1, ANome + "_") != 0) continue;
    if (!MarcaTempoValida(nome.substr(ANome.size() + 1, 15))) continue;
    copias.Adicionar(item->Path());
  }
  std::vector<std::string> caminhos;
  ToStrings(copias, caminhos, false);
  size_t manter = static_cast<size_t>(AManter);
  const auto protegido = std::find_if(caminhos.begin(), caminhos.end(), [&](const auto& c) {
    std::error_code erro;
    return !AProtegido.empty() && fs::equivalent(c, AProtegido, erro);
  });
  if (protegido != caminhos.end()) {
    caminhos.erase(protegido);
    --manter;
  }
  for (size_t i = manter; i < caminhos.size(); ++i) Delete(caminhos[i], true);
}

namespace {

bool ExecutarCopia(const std::string& AIdentificador, const std::string& AArquivoHistorico,
                   const std::string& ANomeTarefa, const std::vector<std::string>& AOrigens,
                   const std::string& ADestino, bool ACompactar, const TSenhaZip& ASenha,
                   int AManterNumeroCopias, const std::vector<std::string>& APre,
                   bool AUtilizarMarcaTempo, const TRelogio& ARelogio) {
  const std::string d = ADestino + "/";
  const TDataHora inicio = ARelogio.Agora();
  const std::string s = FormatarMarcaTempo(inicio);
  const std::string textoInicio = "Iniciado: " + FormatarDataHora(inicio);
  ValidarNomeTarefa(ANomeTarefa);
  // An empty destination would put the copies at the root of the file system.
  if (ADestino.empty()) throw EvmErro("Pasta de destino não informada");
  const std::string base = AUtilizarMarcaTempo ? ANomeTarefa + "_" + s : ANomeTarefa;

  TArquiveList origens;
  for (const auto& o : AOrigens) origens.Adicionar(o);
  ExecutarEventos(APre);

  std::string alvo;
  if (ACompactar) {
    CopiarCompactado(origens, d, ANomeTarefa, base + ".zip", ASenha);
    alvo = d + base + ".zip";
  } else if (AUtilizarMarcaTempo) {
    // Filled under a hidden name and renamed when complete: a run that fails
    // half-way leaves no folder that rotation would count as a copy.
    LimparPastasParciais(d, ANomeTarefa);
    const std::string parcial = d + "." + base + SUFIXO_PARCIAL;
    CopiarPasta(origens, parcial + "/");
    std::error_code erro;
    fs::rename(parcial, d + base, erro);
    if (erro) throw ErroSistema(erro.value());
    alvo = d + base + "/";
  } else {
    alvo = d + base + "/";
    CopiarPasta(origens, alvo);
  }
  DeleteOldCopies(d, ANomeTarefa, AManterNumeroCopias, ACompactar,
                  AUtilizarMarcaTempo ? alvo : std::string());
  std::string registro = fs::path(alvo).lexically_normal().string();
  if (registro.size() > 1 && registro.back() == '/') registro.pop_back();
  TvmUtil::GerarHistorico(AIdentificador, registro, AArquivoHistorico);
  RegistrarEvento("Backup executado com sucesso, " + textoInicio +
                      ", Finalizado: " + FormatarDataHora(ARelogio.Agora()),
                  "", FONTE_EVENTOS, EVENTLOG_INFORMATION_TYPE, 0, 0);
  return true;
}

}  // namespace

bool ExecutarBackupArquivos(const std::string& AIdentificador, const std::string& ANomeTarefa,
                            const std::string& AOrigens, const std::string& ADestino,
                            bool ACompactar, const TSenhaZip& ASenha, int AManterNumeroCopias,
                            const std::string& AEventosPreBackup,
                            const std::string& AEventosPosBackup, bool AUtilizarMarcaTempo,
                            const TRelogio& ARelogio, const std::string& AArquivoHistorico) {
  const auto origens = LerListaTexto(AOrigens);
  const auto pre = LerListaTexto(AEventosPreBackup);
  const auto pos = LerListaTexto(AEventosPosBackup);
  bool resultado = false;
  try {
    resultado =
        ExecutarCopia(AIdentificador, AArquivoHistorico, ANomeTarefa, origens, ADestino, ACompactar,
                      ASenha, AManterNumeroCopias, pre, AUtilizarMarcaTempo, ARelogio);
  } catch (const std::exception& e) {
    RegistrarEventoSeguro(e.what(), EVENTLOG_ERROR_TYPE);
  } catch (...) {
    RegistrarEventoSeguro("Erro desconhecido no backup de arquivos", EVENTLOG_ERROR_TYPE);
  }
  // Last in every case: a service the pre-backup events stopped is started again.
  ExecutarEventos(pos);
  return resultado;
}

}  // namespace velmarith
