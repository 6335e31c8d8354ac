#include "Remoto/CopiaExterna.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace velmarith {

std::string MensagemFalhaRemota(const std::string& AErro) {
  return "Falha na cópia externa (a cópia local foi mantida): " + AErro;
}

void RodarCopiasRemotas(TClienteRemoto& ACliente, const std::string& ANovo, int AManter,
                        const TCopiaDaTarefa& ACopiaDaTarefa) {
  std::vector<std::string> copias, sobras;
  for (const auto& arquivo : ACliente.Listar()) {
    const std::string& nome = arquivo.Nome;
    if (nome == ANovo) continue;
    if (ACopiaDaTarefa(nome)) {
      copias.push_back(nome);
    } else if (nome.starts_with('.') && nome.ends_with(".parcial")) {
      const std::string original = nome.substr(1, nome.size() - 1 - 8);
      if (original != ANovo && ACopiaDaTarefa(original)) sobras.push_back(nome);
    }
  }
  for (const auto& sobra : sobras) ACliente.Excluir(sobra);
  ACliente.DescartarEnviosInacabados(ACopiaDaTarefa);
  if (AManter <= 0) return;
  // Time stamps sort by age: the oldest go first; the new copy counts
  // among those kept.
  std::sort(copias.begin(), copias.end());
  const size_t manter = static_cast<size_t>(AManter) - 1;
  for (size_t i = 0; i + manter < copias.size(); ++i) ACliente.Excluir(copias[i]);
}

std::string EnviarCopiaExterna(const TDestinoRemoto& ADestino, const std::string& AArquivo,
                               int AManter, const TCopiaDaTarefa& ACopiaDaTarefa,
                               const TOpcoesEnvio& AOpcoes) {
  auto cliente = CriarClienteRemoto(ADestino, AOpcoes);
  const std::string nome = std::filesystem::path(AArquivo).filename().string();
  cliente->Enviar(AArquivo, nome);
  RodarCopiasRemotas(*cliente, nome, AManter, ACopiaDaTarefa);
  return cliente->Local(nome);
}

}  // namespace velmarith
