#include "Arquivos/FileManager.Compress.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "Arquivos/ArvoreArquivos.h"
#include "Arquivos/AvisosCopia.h"
#include "Arquivos/FileManager.Util.h"
#include "Arquivos/SelecaoCopia.h"
#include "Comum/Windows1252.h"
#include "Plataforma/ArquivoLeitura.h"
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
            TAvisosCopia* AAvisos, TSelecaoCopia* ASelecao)
      : FArquivoZip(fs::path(AArquivoZip).lexically_normal()),
        FExcluir(AExcluir.begin(), AExcluir.end()),
        FAvisos(AAvisos),
        FSelecao(ASelecao) {}

  void AdicionarOrigem(const std::string& AOrigem);
  void Gravar(TEscritorZip& AEscritor) const;

 private:
  enum class TTipo { Arquivo, Diretorio, Link };
  struct TEntrada {
    std::string Nome;
    std::string Disco;
    TTipo Tipo;
    TItemManifesto Item = {};  // with a selection: the status walked, the holder
  };
  void Adicionar(const std::string& ANome, const std::string& ADisco, TTipo ATipo,
                 bool ASeguirLink = false);
  void AdicionarDiretorio(const std::string& AOrigem);
  bool Reservado(const std::string& ANome, const fs::path& ADisco) const;
  bool Medir(TEntrada& AEntrada, bool ASeguirLink) const;
  std::string Manifesto(const std::vector<TArquivoOmitido>& AOmitidos) const;

  fs::path FArquivoZip;
  std::vector<fs::path> FExcluir;
  TAvisosCopia* FAvisos;
  TSelecaoCopia* FSelecao;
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

// The manifest's name at the top of the copy, and what lies under a folder
// of that name, are never taken from the sources.
bool TPlanoZip::Reservado(const std::string& ANome, const fs::path& ADisco) const {
  if (ANome == NOME_MANIFESTO) {
    if (FAvisos) FAvisos->Reservado(ADisco.string());
    return true;
  }
  return ANome.starts_with(std::string(NOME_MANIFESTO) + "/");
}

// The item's status as walked, for the manifest; false when it went away or
// may not be read now (passed over, as the walk passes such items over).
bool TPlanoZip::Medir(TEntrada& AEntrada, bool ASeguirLink) const {
  plataforma::TEstadoArquivo e;
  try {
    e = plataforma::EstadoCaminho(AEntrada.Disco, ASeguirLink);
  } catch (const EOSError& erro) {
    if (!FalhaDePassagem(erro.Codigo())) throw;
    if (FAvisos) FAvisos->Ilegivel(AEntrada.Disco, erro.Codigo());
    return false;
  }
  TItemManifesto& i = AEntrada.Item;
  i.Tipo = AEntrada.Tipo == TTipo::Diretorio ? 'd' : AEntrada.Tipo == TTipo::Link ? 'l' : 'f';
  i.Tamanho = i.Tipo == 'd' ? 0 : e.Tamanho;
  i.Modificado = e.ModificacaoNs;
  i.Alterado = e.MudancaNs;
  i.Inode = e.Inode;
  i.Dispositivo = e.Dispositivo;
  i.Modo = e.Permissoes();
  // The entry's name as the writer stores it (a legacy name as UTF-8).
  std::string_view nome = AEntrada.Nome;
  if (i.Tipo == 'd') nome.remove_suffix(1);
  i.Caminho = Utf8Valida(nome) ? std::string(nome) : Windows1252ParaUtf8(nome);
  if (i.Tipo == 'f' && FSelecao->Guardado) {
    std::string copia = FSelecao->Guardado(i);
    if (!copia.empty()) i.Copia = std::move(copia);
  }
  return true;
}

void TPlanoZip::Adicionar(const std::string& ANome, const std::string& ADisco, TTipo ATipo,
                          bool ASeguirLink) {
  if (Reservado(ANome, ADisco)) return;
  const bool diretorio = ATipo == TTipo::Diretorio;
  TEntrada nova{diretorio ? ANome + "/" : ANome, ADisco, ATipo};
  if (FSelecao && !Medir(nova, ASeguirLink)) return;
  auto [it, novo] = FIndice.try_emplace(ANome, FEntradas.size());
  if (novo) {
    FEntradas.push_back(std::move(nova));
    return;
  }
  // Same name again: a file or a link replaces a file or a link, a
  // directory merges into one; a file and a directory cannot share a name.
  TEntrada& existente = FEntradas[it->second];
  if ((existente.Tipo == TTipo::Diretorio) != diretorio)
    throw ErroSistema(diretorio ? EEXIST : EISDIR, ADisco + " (" + ANome + " no arquivo ZIP)");
  existente.Disco = ADisco;
  existente.Tipo = ATipo;
  existente.Item = std::move(nova.Item);
}

void TPlanoZip::AdicionarDiretorio(const std::string& AOrigem) {
  std::string prefixo = UltimoComponente(AOrigem);
  if (prefixo == "." || prefixo == "..") prefixo.clear();
  if (!prefixo.empty()) {
    if (Reservado(prefixo, AOrigem)) return;
    Adicionar(prefixo, AOrigem, TTipo::Diretorio, true);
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
  Adicionar(fs::path(AOrigem).filename().string(), AOrigem, TTipo::Arquivo, true);
}

// The manifest of what the writer kept: a file it left out is in no copy
// of this point.
std::string TPlanoZip::Manifesto(const std::vector<TArquivoOmitido>& AOmitidos) const {
  std::unordered_map<std::string, bool> omitidos;
  for (const auto& o : AOmitidos) omitidos[o.Caminho] = true;
  TManifestoCopia m = FSelecao->Manifesto;
  m.Itens.reserve(FEntradas.size());
  FSelecao->ArquivosGravados = 0;
  for (const auto& e : FEntradas) {
    const bool propria = e.Item.Copia == COPIA_PROPRIA;
    if (e.Tipo == TTipo::Arquivo && propria && omitidos.contains(e.Disco)) continue;
    if (e.Tipo == TTipo::Arquivo && propria) FSelecao->ArquivosGravados++;
    m.Itens.push_back(e.Item);
  }
  FSelecao->Manifesto.Itens = m.Itens;
  return EscreverManifesto(m);
}

void TPlanoZip::Gravar(TEscritorZip& AEscritor) const {
  for (const auto& e : FEntradas) {
    if (FSelecao && e.Item.Copia != COPIA_PROPRIA) continue;  // held by an earlier copy
    if (e.Tipo == TTipo::Diretorio)
      AEscritor.AdicionarDiretorio(e.Disco, e.Nome);
    else if (e.Tipo == TTipo::Link)
      AEscritor.AdicionarLink(e.Disco, e.Nome);
    else
      AEscritor.AdicionarArquivo(e.Disco, e.Nome);
  }
  // Last: once every file is written or left out.
  if (FSelecao)
    AEscritor.AdicionarGerado(NOME_MANIFESTO,
                              [this, &AEscritor] { return Manifesto(AEscritor.Omitidos()); });
}

}  // namespace

bool CompressFiles(const TArquiveList& AArquivos, const std::string& AArquivoZip,
                   const TSenhaZip& ASenha, const std::vector<std::string>& AExcluir,
                   TChavesAesZip* AChaves, TAvisosCopia* AAvisos, const TProgressoZip& AProgresso,
                   const TCancelamento* ACancelamento, TSelecaoCopia* ASelecao) {
  TPlanoZip plano(AArquivoZip, AExcluir, AAvisos, ASelecao);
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
