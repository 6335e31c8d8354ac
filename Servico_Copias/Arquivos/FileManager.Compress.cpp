#include "Arquivos/FileManager.Compress.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "Arquivos/ArvoreArquivos.h"
#include "Arquivos/AvisosCopia.h"
#include "Arquivos/FileManager.Util.h"
#include "Plataforma/Erros.h"
#include "Zip/EscritorZip.h"

namespace velmarith::FileManager {

namespace fs = std::filesystem;

namespace {

// The entries of the archive, in the order they were first met, built
// straight from the sources: no copy of them is made on disk first.
class TPlanoZip {
 public:
  TPlanoZip(const std::string& AArquivoZip, const std::vector<std::string>& AExcluir,
            TAvisosCopia* AAvisos)
      : FArquivoZip(fs::path(AArquivoZip).lexically_normal()),
        FExcluir(AExcluir.begin(), AExcluir.end()),
        FAvisos(AAvisos) {}

  void AdicionarOrigem(const std::string& AOrigem);
  void Gravar(TEscritorZip& AEscritor) const;

 private:
  enum class TTipo { Arquivo, Diretorio, Link };
  struct TEntrada {
    std::string Nome;
    std::string Disco;
    TTipo Tipo;
  };
  void Adicionar(const std::string& ANome, const std::string& ADisco, TTipo ATipo);
  void AdicionarDiretorio(const std::string& AOrigem);

  fs::path FArquivoZip;
  std::vector<fs::path> FExcluir;
  TAvisosCopia* FAvisos;
  std::vector<TEntrada> FEntradas;
  std::unordered_map<std::string, size_t> FIndice;  // name without the final "/"
};

// False for a file that may not be read now (passed over, told to
// AAvisos); any other failure to open it fails the archive.
bool Legivel(const fs::path& ACaminho, TAvisosCopia* AAvisos) {
  FILE* f = std::fopen(ACaminho.c_str(), "rb");
  if (!f) {
    const int codigo = errno;
    if (!FalhaDePassagem(codigo)) throw ErroSistema(codigo, ACaminho.string());
    if (AAvisos) AAvisos->Ilegivel(ACaminho.string(), codigo);
    errno = codigo;
    return false;
  }
  std::fclose(f);
  return true;
}

void TPlanoZip::Adicionar(const std::string& ANome, const std::string& ADisco, TTipo ATipo) {
  const bool diretorio = ATipo == TTipo::Diretorio;
  auto [it, novo] = FIndice.try_emplace(ANome, FEntradas.size());
  if (novo) {
    FEntradas.push_back({diretorio ? ANome + "/" : ANome, ADisco, ATipo});
    return;
  }
  // Same name again: a file or a link replaces a file or a link, a
  // directory merges into one; a file and a directory cannot share a name.
  TEntrada& existente = FEntradas[it->second];
  if ((existente.Tipo == TTipo::Diretorio) != diretorio)
    throw ErroSistema(diretorio ? EEXIST : EISDIR, ADisco + " (" + ANome + " no arquivo ZIP)");
  existente.Disco = ADisco;
  existente.Tipo = ATipo;
}

void TPlanoZip::AdicionarDiretorio(const std::string& AOrigem) {
  std::string prefixo = UltimoComponente(AOrigem);
  if (prefixo == "." || prefixo == "..") prefixo.clear();
  if (!prefixo.empty()) {
    Adicionar(prefixo, AOrigem, TTipo::Diretorio);
    prefixo += '/';
  }
  TVisitaArvore visita;
  visita.Diretorio = [&](const fs::path& ADisco, const std::string& ARelativo) {
    Adicionar(prefixo + ARelativo, ADisco.string(), TTipo::Diretorio);
  };
  visita.Arquivo = [&](const fs::path& ADisco, const std::string& ARelativo) {
    // The archive being written is never packed into itself.
    if (ADisco.lexically_normal() == FArquivoZip || !Legivel(ADisco, FAvisos)) return;
    Adicionar(prefixo + ARelativo, ADisco.string(), TTipo::Arquivo);
  };
  visita.Link = [&](const fs::path& ADisco, const std::string& ARelativo) {
    Adicionar(prefixo + ARelativo, ADisco.string(), TTipo::Link);
  };
  visita.Ilegivel = [&](const fs::path& ADisco, int ACodigo) {
    if (FAvisos) FAvisos->Ilegivel(ADisco.string(), ACodigo);
  };
  PercorrerArvore(AOrigem, visita, FExcluir);
}

void TPlanoZip::AdicionarOrigem(const std::string& AOrigem) {
  if (AOrigem.empty()) throw EvmErro("AOrigem Is Empty");
  if (IsDirectory(AOrigem)) return AdicionarDiretorio(AOrigem);
  if (!IsFile(AOrigem)) throw EvmErro("FileManager.Copy, Path not found:" + AOrigem);
  // A pipe or a device would block the reader or never end.
  std::error_code erro;
  if (!fs::is_regular_file(AOrigem, erro))
    throw EvmErro("FileManager.Copy, Not a regular file:" + AOrigem);
  // A file given by itself that cannot be read fails, with the system's reason.
  if (!Legivel(AOrigem, nullptr)) throw ErroSistema(errno, AOrigem);
  Adicionar(fs::path(AOrigem).filename().string(), AOrigem, TTipo::Arquivo);
}

void TPlanoZip::Gravar(TEscritorZip& AEscritor) const {
  for (const auto& e : FEntradas) {
    if (e.Tipo == TTipo::Diretorio)
      AEscritor.AdicionarDiretorio(e.Disco, e.Nome);
    else if (e.Tipo == TTipo::Link)
      AEscritor.AdicionarLink(e.Disco, e.Nome);
    else
      AEscritor.AdicionarArquivo(e.Disco, e.Nome);
  }
}

}  // namespace

bool CompressFiles(const TArquiveList& AArquivos, const std::string& AArquivoZip,
                   const TSenhaZip& ASenha, const std::vector<std::string>& AExcluir,
                   TChavesAesZip* AChaves, TAvisosCopia* AAvisos, const TProgressoZip& AProgresso,
                   const TCancelamento* ACancelamento) {
  TPlanoZip plano(AArquivoZip, AExcluir, AAvisos);
  for (const auto& item : AArquivos.Items()) plano.AdicionarOrigem(item->Path());
  TEscritorZip escritor(AArquivoZip, ASenha, AChaves);
  if (AProgresso) escritor.DefinirProgresso(AProgresso);
  escritor.DefinirCancelamento(ACancelamento);
  plano.Gravar(escritor);
  escritor.Fechar();
  if (AAvisos) {
    for (const auto& omitido : escritor.Omitidos()) {
      if (omitido.Codigo)
        AAvisos->Ilegivel(omitido.Caminho, omitido.Codigo);
      else
        AAvisos->Alterado(omitido.Caminho);
    }
  }
  return true;
}

}  // namespace velmarith::FileManager
