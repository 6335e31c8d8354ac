#include "Arquivos/ArvoreArquivos.h"

#include <cerrno>
#include <vector>

#include "Plataforma/Erros.h"

namespace velmarith::FileManager {

namespace fs = std::filesystem;

namespace {

bool NoCaminho(const fs::path& ADiretorio, const std::vector<fs::path>& AAcima,
               const std::vector<fs::path>& AExcluir) {
  std::error_code erro;
  for (const auto& excluido : AExcluir)
    if (!excluido.empty() && fs::equivalent(ADiretorio, excluido, erro)) return true;
  for (const auto& acima : AAcima)
    if (fs::equivalent(ADiretorio, acima, erro)) return true;
  return false;
}

void Percorrer(const fs::path& ADiretorio, const std::string& APrefixo,
               std::vector<fs::path>& AAcima, const TVisitaArvore& AVisita,
               const std::vector<fs::path>& AExcluir) {
  std::error_code erro;
  fs::directory_iterator it(ADiretorio, erro);
  if (erro) {
    if (!FalhaDePassagem(erro.value())) throw ErroSistema(erro.value(), ADiretorio.string());
    if (AVisita.Ilegivel)
      AVisita.Ilegivel(ADiretorio, erro.value());  // a directory we may not read
    return;
  }
  AAcima.push_back(ADiretorio);
  for (; it != fs::directory_iterator(); it.increment(erro)) {
    if (erro) throw ErroSistema(erro.value(), ADiretorio.string());
    const fs::path disco = it->path();
    const std::string relativo = APrefixo + disco.filename().string();
    const fs::file_status estado = it->symlink_status(erro);
    if (erro) {
      if (AVisita.Ilegivel) AVisita.Ilegivel(disco, erro.value());
      continue;
    }
    if (fs::is_symlink(estado)) {
      if (AVisita.Link) AVisita.Link(disco, relativo);
    } else if (fs::is_directory(estado)) {
      if (NoCaminho(disco, AAcima, AExcluir)) continue;
      AVisita.Diretorio(disco, relativo);
      Percorrer(disco, relativo + "/", AAcima, AVisita, AExcluir);
      if (AVisita.FimDiretorio) AVisita.FimDiretorio(disco, relativo);
    } else if (fs::is_regular_file(estado)) {
      AVisita.Arquivo(disco, relativo);
    }
  }
  AAcima.pop_back();
}

}  // namespace

void PercorrerArvore(const fs::path& ARaiz, const TVisitaArvore& AVisita,
                     const std::vector<fs::path>& AExcluir) {
  std::vector<fs::path> acima;
  Percorrer(ARaiz, "", acima, AVisita, AExcluir);
}

bool FalhaDePassagem(int ACodigo) {
  return ACodigo == EACCES || ACodigo == EPERM || ACodigo == EBUSY || ACodigo == ETXTBSY ||
         ACodigo == ENOENT;  // gone between the listing and the copy
}

std::string UltimoComponente(const std::string& ACaminho) {
  const auto barra = ACaminho.find_last_of('/');
  return barra == std::string::npos ? ACaminho : ACaminho.substr(barra + 1);
}

}  // namespace velmarith::FileManager
