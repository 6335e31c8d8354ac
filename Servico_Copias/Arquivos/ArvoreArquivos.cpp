#include "Arquivos/ArvoreArquivos.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/Erros.h"

namespace velmarith::FileManager {

namespace fs = std::filesystem;

namespace {

// A directory by its device and inode: one status call tells whether it
// is on the way down or left out, however deep the walk and however many
// folders are left out.
struct TIdentidade {
  uint64_t Dispositivo = 0, Inode = 0;
  bool operator==(const TIdentidade&) const = default;
};

bool Identificar(const fs::path& ACaminho, TIdentidade& AIdentidade) {
  try {
    const auto estado = plataforma::EstadoCaminho(ACaminho.string(), true);
    AIdentidade = {estado.Dispositivo, estado.Inode};
    return true;
  } catch (const EOSError&) {
    return false;
  }
}

fs::file_type TipoEntrada(const fs::directory_entry& AEntrada, std::error_code& AErro) {
  if (AEntrada.is_symlink(AErro)) return fs::file_type::symlink;
  if (AErro) return fs::file_type::none;
  if (AEntrada.is_directory(AErro)) return fs::file_type::directory;
  if (AErro) return fs::file_type::none;
  return AEntrada.is_regular_file(AErro) ? fs::file_type::regular : fs::file_type::unknown;
}

struct TPercurso {
  const TVisitaArvore& Visita;
  std::vector<TIdentidade> Excluir, Acima;

  bool NoCaminho(const TIdentidade& ADiretorio) const {
    return std::find(Excluir.begin(), Excluir.end(), ADiretorio) != Excluir.end() ||
           std::find(Acima.begin(), Acima.end(), ADiretorio) != Acima.end();
  }
  void Percorrer(const fs::path& ADiretorio, const TIdentidade& AIdentidade,
                 const std::string& APrefixo);
};

void TPercurso::Percorrer(const fs::path& ADiretorio, const TIdentidade& AIdentidade,
                          const std::string& APrefixo) {
  std::error_code erro;
  fs::directory_iterator it(ADiretorio, erro);
  if (erro) {
    if (!FalhaDePassagem(erro.value())) throw ErroSistema(erro.value(), ADiretorio.string());
    if (Visita.Ilegivel) Visita.Ilegivel(ADiretorio, erro.value());  // a directory we may not read
    return;
  }
  Acima.push_back(AIdentidade);
  for (; it != fs::directory_iterator(); it.increment(erro)) {
    if (erro) throw ErroSistema(erro.value(), ADiretorio.string());
    const fs::path disco = it->path();
    const std::string relativo = APrefixo + disco.filename().string();
    // The type the listing gave (no status call where the file system
    // tells it).
    const fs::file_type tipo = TipoEntrada(*it, erro);
    if (erro) {
      if (Visita.Ilegivel) Visita.Ilegivel(disco, erro.value());
      continue;
    }
    if (tipo == fs::file_type::symlink) {
      if (Visita.Link) Visita.Link(disco, relativo);
    } else if (tipo == fs::file_type::directory) {
      TIdentidade identidade;
      // One that vanished since the listing is walked as such: the listing
      // of it fails and says so.
      if (Identificar(disco, identidade) && NoCaminho(identidade)) continue;
      Visita.Diretorio(disco, relativo);
      Percorrer(disco, identidade, relativo + "/");
      if (Visita.FimDiretorio) Visita.FimDiretorio(disco, relativo);
    } else if (tipo == fs::file_type::regular) {
      Visita.Arquivo(disco, relativo);
    }
  }
  Acima.pop_back();
}

}  // namespace

void PercorrerArvore(const fs::path& ARaiz, const TVisitaArvore& AVisita,
                     const std::vector<fs::path>& AExcluir) {
  TPercurso percurso{AVisita, {}, {}};
  for (const auto& excluido : AExcluir) {
    TIdentidade identidade;
    if (!excluido.empty() && Identificar(excluido, identidade))
      percurso.Excluir.push_back(identidade);
  }
  TIdentidade raiz;
  Identificar(ARaiz, raiz);
  percurso.Percorrer(ARaiz, raiz, "");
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
