/*
 * Uploads a backup copy, then prunes the task's remote copies. EnviarCopiaExterna sends the file
 * under its own name and only afterwards calls RodarCopiasRemotas. That function lists the folder,
 * deletes hidden leftovers and discards S3's unfinished uploads. It then deletes what
 * CopiasARemover picks from the restore points PontosRemotos builds.
 */
#include "Remoto/CopiaExterna.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace velmarith {

std::string MensagemFalhaRemota(const std::string& AErro) {
  return "Falha na cópia externa (a cópia local foi mantida): " + AErro;
}

namespace {

// The remote copies as restore points: their time from their names, their
// needs from their local twins.
std::vector<TPontoRestauracao> PontosRemotos(const std::vector<std::string>& ACopias,
                                             const TRegraRetencao& ARegra,
                                             const TCopiasLocais& ALocais) {
  // Holds pointers into *ALocais, which outlives the map. Under age retention a name without a
  // time stamp is left out, so that rule never deletes it; a file task's copy with no local twin
  // is marked Incerto.
  std::map<std::string, const TPontoRestauracao*> locais;
  if (ALocais)
    for (const auto& ponto : *ALocais) locais.emplace(ponto.Nome, &ponto);
  std::vector<TPontoRestauracao> pontos;
  for (const auto& nome : ACopias) {
    const auto momento = MomentoNoNome(nome);
    if (!momento && ARegra.Idade.Ativa()) continue;
    // Without a time stamp: before every other copy, as in name order.
    TPontoRestauracao ponto{nome, momento.value_or(TDataHora{}), {}};
    if (ALocais) {
      const auto local = locais.find(nome);
      if (local != locais.end()) {
        ponto.Depende = local->second->Depende;
        ponto.Incerto = local->second->Incerto;
        ponto.Fixo = local->second->Fixo;
      } else {
        ponto.Incerto = true;
      }
    }
    pontos.push_back(std::move(ponto));
  }
  return pontos;
}

}  // namespace

void RodarCopiasRemotas(TClienteRemoto& ACliente, const std::string& ANovo,
                        const TPodaRemota& APoda, const TCopiaDaTarefa& ACopiaDaTarefa) {
  const TRegraRetencao& regra = APoda.Regra;
  // The new copy comes first even when the listing does not show it, and is skipped in the listing
  // so it is not counted twice.
  std::vector<std::string> copias{ANovo}, sobras;
  for (const auto& arquivo : ACliente.Listar()) {
    const std::string& nome = arquivo.Nome;
    if (nome == ANovo) continue;
    if (ACopiaDaTarefa(nome)) {
      copias.push_back(nome);
    } else if (nome.starts_with('.') && nome.ends_with(".parcial")) {
      // 8 is the length of ".parcial", so ".x.zip.parcial" gives "x.zip". A leftover of the name
      // just uploaded is kept.
      const std::string original = nome.substr(1, nome.size() - 1 - 8);
      if (original != ANovo && ACopiaDaTarefa(original)) sobras.push_back(nome);
    }
  }
  // Leftovers are cleared even when the rule prunes nothing.
  for (const auto& sobra : sobras) ACliente.Excluir(sobra);
  ACliente.DescartarEnviosInacabados(ACopiaDaTarefa);
  if (!regra.Poda()) return;
  // The new copy counts among those kept.
  for (const auto& nome :
       CopiasARemover(PontosRemotos(copias, regra, APoda.Locais), regra.Manter, regra.Idade, ANovo))
    ACliente.Excluir(nome);
}

std::string EnviarCopiaExterna(const TDestinoRemoto& ADestino, const std::string& AArquivo,
                               const TPodaRemota& APoda, const TCopiaDaTarefa& ACopiaDaTarefa,
                               const TOpcoesEnvio& AOpcoes) {
  auto cliente = CriarClienteRemoto(ADestino, AOpcoes);
  const std::string nome = std::filesystem::path(AArquivo).filename().string();
  cliente->Enviar(AArquivo, nome);
  RodarCopiasRemotas(*cliente, nome, APoda, ACopiaDaTarefa);
  return cliente->Local(nome);
}

}  // namespace velmarith
