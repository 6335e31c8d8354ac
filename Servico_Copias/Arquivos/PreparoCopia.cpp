/*
 * Makes the staging folder under the temporary directory and, on destruction, removes this run's
 * fallback folder or the staged archive, ignoring any error.
 */
#include "Arquivos/PreparoCopia.h"

#include <filesystem>

#include "Arquivos/FileManager.Util.h"
#include "Plataforma/Arquivos.h"

namespace velmarith {

namespace fs = std::filesystem;

TPastaPreparo::TPastaPreparo(const std::function<void(const std::string&)>& AAviso) {
  const std::string base = FileManager::GetTempDirectory();
  FCaminho = plataforma::PastaPrivada(base, "Velmarith", FAlternativa);
  if (FAlternativa && AAviso)
    AAviso("A pasta temporária " + base + "Velmarith não é privada deste serviço; " +
           "usada em seu lugar: " + FCaminho);
}

TPastaPreparo::~TPastaPreparo() {
  std::error_code erro;
  // Only a fresh folder made for this run is removed; the shared Velmarith folder stays for later
  // runs.
  if (FAlternativa) fs::remove_all(FCaminho, erro);
}

TArquivoPreparado::~TArquivoPreparado() {
  std::error_code erro;
  fs::remove(FCaminho, erro);
}

}  // namespace velmarith
