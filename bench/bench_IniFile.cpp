// Reading every key the scheduler reads from a task store of N sections.
// The cost must grow with the file, not with keys times file size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Comum/IniFile.h"
#include "Comum/untUtil.h"
#include "GeradorTarefas.h"

namespace {

// The process id and section count in the name give each size and each parallel run its own file.
std::string CriarTarefas(int ASecoes) {
  const std::string caminho =
      "/tmp/velmarith-bench-" + std::to_string(::getpid()) + "-" + std::to_string(ASecoes) + ".ini";
  velmarith::bench::GravarTarefas(caminho, ASecoes);
  return caminho;
}

void LerComoOAgendador(benchmark::State& AEstado) {
  const std::string caminho = CriarTarefas(static_cast<int>(AEstado.range(0)));
  // The fourteen keys read from each section, every one present in the generated store.
  const char* chaves[] = {"tipo",
                          "compactar",
                          "compactar_senha",
                          "dia_semana",
                          "horario",
                          "senha",
                          "nome_tarefa",
                          "servidor",
                          "usuario",
                          "banco",
                          "porta",
                          "destino",
                          "manter",
                          "utilizar_marca_tempo"};
  for (auto _ : AEstado) {
    // Opened inside the loop, so each iteration pays for loading the file as well as for the
    // lookups.
    const velmarith::TIniFile tarefas(caminho);
    size_t total = 0;
    // There are fifteen lookups per section, so 10000 sections make 150000 per iteration. A lookup
    // that scanned the whole file would make this grow with the square of the section count.
    for (const auto& secao : tarefas.ReadSections()) {
      for (const char* chave : chaves) total += tarefas.ReadString(secao, chave, "").size();
      // The stored compactar_senha value also goes through DecodeString, so its decoding is timed
      // too.
      total +=
          velmarith::TvmUtil::DecodeString(tarefas.ReadString(secao, "compactar_senha", "")).size();
    }
    // Summing the lengths and passing the total to DoNotOptimize keeps the reads from being
    // dropped as unused.
    benchmark::DoNotOptimize(total);
  }
  AEstado.SetComplexityN(AEstado.range(0));
  std::remove(caminho.c_str());
}

}  // namespace

// Complexity() fits the times at 1000 and 10000 sections, showing whether the cost grows in line
// with the file.
BENCHMARK(LerComoOAgendador)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
