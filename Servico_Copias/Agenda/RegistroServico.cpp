#include "Agenda/RegistroServico.h"

#include "Agenda/untMain.h"

namespace velmarith {

plataforma::TRegistroServico RegistroServico(const std::string& AExecutavel,
                                             const std::string& APastaDados) {
  // The system's stop timeout covers the wait, the grace and the exit.
  const auto parada =
      std::chrono::seconds(ESPERA_TAREFAS + GRACA_TAREFAS) + std::chrono::seconds(30);
  return {NOME_SERVICO, NOME_EXIBICAO_SERVICO, AExecutavel, static_cast<int>(parada.count()),
          APastaDados};
}

}  // namespace velmarith
