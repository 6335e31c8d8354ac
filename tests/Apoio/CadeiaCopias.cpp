/*
 * Builds test fixtures for chains of copies. TextoManifesto fills a manifest record and serializes
 * it with EscreverManifesto. GravarCopia lays one copy either as a plain folder or as a ZIP
 * archive written from a scratch folder. Whatever manifest text it is given goes at the copy's top
 * under NOME_MANIFESTO.
 */
#include "Apoio/CadeiaCopias.h"

#include <filesystem>

#include "Apoio/PastaTemporaria.h"
#include "Comum/ManifestoCopia.h"
#include "Zip/EscritorZip.h"

namespace velmarith::testes {

namespace fs = std::filesystem;

std::string TextoManifesto(const std::string& ACompleta, const std::string& AAnterior,
                           const std::vector<std::pair<std::string, std::string>>& ACopias) {
  TManifestoCopia m;
  // An empty AAnterior makes the run Completa and any other value makes it Incremental, so the
  // first copy of a chain passes "".
  m.Tipo = AAnterior.empty() ? TTipoExecucao::Completa : TTipoExecucao::Incremental;
  m.Momento = "20260101_000000";
  m.Tarefa = "LOJA";
  m.Completa = ACompleta;
  m.Anterior = AAnterior;
  for (const auto& [caminho, copia] : ACopias) {
    TItemManifesto item;
    // Every item claims 5 bytes and mode 0644, whatever path it names.
    item.Tamanho = 5;
    item.Modo = 0644;
    item.Copia = copia;
    item.Caminho = caminho;
    m.Itens.push_back(item);
  }
  return EscreverManifesto(m);
}

void GravarCopia(const std::string& APasta, const std::string& ANome, bool ACompactar,
                 const TSenhaZip& ASenha, const std::optional<std::string>& AManifesto) {
  fs::create_directories(APasta);
  if (!ACompactar) {
    fs::create_directories(APasta + "/" + ANome);
    // The file's content is the copy's own name, so each copy in a chain holds different bytes.
    GravarBytes(APasta + "/" + ANome + "/dados.txt", ANome);
    if (AManifesto) GravarBytes(APasta + "/" + ANome + "/" + NOME_MANIFESTO, *AManifesto);
    return;
  }
  // The scratch folder only feeds the writer and is removed when preparo leaves scope, which
  // happens after Fechar has written the archive.
  const TPastaTemporaria preparo;
  GravarBytes(preparo / "dados.txt", ANome);
  TEscritorZip escritor(APasta + "/" + ANome + ".zip", ASenha);
  escritor.AdicionarArquivo(preparo / "dados.txt", "dados.txt");
  if (AManifesto) {
    GravarBytes(preparo / "manifesto", *AManifesto);
    escritor.AdicionarArquivo(preparo / "manifesto", NOME_MANIFESTO);
  }
  escritor.Fechar();
}

}  // namespace velmarith::testes
