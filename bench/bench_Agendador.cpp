// One scheduling pass over a task store of N sections, none of them due.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Agenda/untMain.h"
#include "GeradorTarefas.h"
#include "Plataforma/Memoria.h"

namespace {

using namespace velmarith;

// A dispatch that does nothing, so the timed pass never runs a backup even if a section were found
// due.
class TDespachoNenhum final : public TDespachoTarefas {
 public:
  void ExecutarArquivos(const TTarefaArquivo&) override {}
  void IniciarBanco(const TTarefaBanco&, TvmOnException) override {}
};

// The folder is named by process id and section count, so parallel runs and each size get their
// own tarefas.ini.
std::string CriarPasta(int ASecoes) {
  const std::string pasta = "/tmp/velmarith-bench-agendador-" + std::to_string(::getpid()) + "-" +
                            std::to_string(ASecoes) + "/";
  std::filesystem::create_directories(pasta);
  bench::GravarTarefas(pasta + "tarefas.ini", ASecoes);
  return pasta;
}

void PassoSemTarefasVencidas(benchmark::State& AEstado) {
  const std::string pasta = CriarPasta(static_cast<int>(AEstado.range(0)));
  // A Tuesday: no section runs on it.
  const TRelogioFixo relogio(CriarDataHora(2026, 12, 15, 23, 30));
  // The module gets the folder and the fixed clock, so every iteration sees the same store at the
  // same moment.
  TVelmarith_Backup modulo(pasta, relogio, std::make_unique<TDespachoNenhum>(),
                           std::make_shared<TControleTarefas>());
  // Each iteration is one whole scheduling pass, and nothing is reset between passes.
  for (auto _ : AEstado) modulo.VerificarAgendamentoBackup();
  // With the arguments 100, 1000 and 10000, Complexity() fits the pass time against the section
  // count.
  AEstado.SetComplexityN(AEstado.range(0));
  std::filesystem::remove_all(pasta);
}

}  // namespace

BENCHMARK(PassoSemTarefasVencidas)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
int main(int argc, char** argv) {
  // As the service itself runs.
  velmarith::plataforma::ManterMemoriaEntrePassos();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
