/*
 * Builds the manifest of a time-stamped folder copy while the tree is walked. Pasta, Link and
 * Arquivo each measure one item through Medir, which records its state under its relative name and
 * tells the walker whether to write it. After the copy, Gravar keeps only the own files that the
 * copy register holds, writes the manifest atomically at the copy's top, syncs the folder and
 * clears what was measured.
 */
#include "Arquivos/ManifestoPasta.h"

#include "Arquivos/ArvoreArquivos.h"
#include "Arquivos/AvisosCopia.h"
#include "Arquivos/RegistroCopia.h"
#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Plataforma/Sincronizacao.h"

namespace velmarith {

bool NomeReservado(const std::string& ANome) {
  // The manifest's own name and anything below it are never taken from the sources.
  return ANome == NOME_MANIFESTO || ANome.starts_with(std::string(NOME_MANIFESTO) + "/");
}

bool TManifestoPasta::Medir(char ATipo, const std::string& ANome, const std::string& ADisco,
                            bool ASeguirLink, TAvisosCopia* AAvisos) {
  if (NomeReservado(ANome)) {
    // Only the exact name is reported; entries below it are dropped silently.
    if (ANome == NOME_MANIFESTO && AAvisos) AAvisos->Reservado(ADisco);
    return false;
  }
  plataforma::TEstadoArquivo e;
  try {
    e = plataforma::EstadoCaminho(ADisco, ASeguirLink);
  } catch (const EOSError& erro) {
    // ENOENT means the item vanished after the walk saw it; like an unreadable item, it is
    // reported and left out.
    if (!FileManager::FalhaDePassagem(erro.Codigo()) && erro.Codigo() != ENOENT) throw;
    if (AAvisos) AAvisos->Ilegivel(ADisco, erro.Codigo());
    return false;
  }
  TItemManifesto i;
  i.Tipo = ATipo;
  // Folders always record size 0.
  i.Tamanho = ATipo == 'd' ? 0 : e.Tamanho;
  i.Modificado = e.ModificacaoNs;
  i.Alterado = e.MudancaNs;
  i.Inode = e.Inode;
  i.Dispositivo = e.Dispositivo;
  i.Modo = e.Permissoes();
  i.Caminho = ANome;
  if (ATipo == 'f' && FSelecao.Guardado) {
    // A non-empty answer names an earlier copy that already holds this version, so the file is not
    // written into this copy.
    std::string copia = FSelecao.Guardado(i);
    if (!copia.empty()) i.Copia = std::move(copia);
  }
  const bool gravar = i.Copia == COPIA_PROPRIA;
  // A name measured again overwrites its earlier item in place, so it keeps its first position.
  auto [it, novo] = FIndice.try_emplace(ANome, FItens.size());
  if (novo)
    FItens.push_back(std::move(i));
  else
    FItens[it->second] = std::move(i);
  return gravar;
}

bool TManifestoPasta::Pasta(const std::string& ANome, const std::string& ADisco, bool ASeguirLink,
                            TAvisosCopia* AAvisos) {
  return Medir('d', ANome, ADisco, ASeguirLink, AAvisos);
}

bool TManifestoPasta::Link(const std::string& ANome, const std::string& ADisco,
                           TAvisosCopia* AAvisos) {
  return Medir('l', ANome, ADisco, false, AAvisos);
}

bool TManifestoPasta::Arquivo(const std::string& ANome, const std::string& ADisco, bool ASeguirLink,
                              TAvisosCopia* AAvisos) {
  return Medir('f', ANome, ADisco, ASeguirLink, AAvisos);
}

void TManifestoPasta::Gravar(const std::string& ACopia, const TRegistroCopia& ARegistro) {
  // Preparar is called before the Buscar lookups below.
  ARegistro.Preparar();
  TManifestoCopia& m = FSelecao.Manifesto;
  m.Itens.clear();
  m.Itens.reserve(FItens.size());
  FSelecao.ArquivosGravados = 0;
  for (auto& item : FItens) {
    // A file meant for this copy that the copy left out (unreadable, or
    // changing each time it was read) is in no copy of this point: the
    // next run takes it.
    if (item.Tipo == 'f' && item.Copia == COPIA_PROPRIA) {
      if (!ARegistro.Buscar(ACopia + item.Caminho)) continue;
      FSelecao.ArquivosGravados++;
    }
    m.Itens.push_back(std::move(item));
  }
  // The measured state is cleared, so measuring starts anew for the next copy.
  FItens.clear();
  FIndice.clear();
  plataforma::GravarArquivoAtomico(ACopia + NOME_MANIFESTO, EscreverManifesto(m));
  SincronizarDiretorio(ACopia);
}

}  // namespace velmarith
