// Reading every key the scheduler reads from a task store of N sections.
// The cost must grow with the file, not with keys times file size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "IniFile.h"
#include "untUtil.h"

namespace {

std::string CriarTarefas(int ASecoes) {
  const std::string caminho = "/tmp/velmarith-bench-" + std::to_string(::getpid()) + "-" +
                              std::to_string(ASecoes) + ".ini";
  std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < ASecoes; ++i) {
    char guid[64];
    std::snprintf(guid, sizeof guid, "{%08X-1111-4222-8333-444455556666}", i);
    arquivo << "[" << guid << "]\r\ntipo=Banco de dados\r\nnome_tarefa=TAREFA " << i
            << "\r\nservidor=localhost\r\nporta=3306\r\nusuario=root\r\nsenha=\xC6\xD7\r\n"
            << "banco=erp\r\ndia_semana=;1,3,5\r\nhorario=23:30\r\ndestino=/srv/copias\r\n"
            << "manter=3\r\ncompactar=Sim\r\ncompactar_senha=\xC6\xD7\r\nutilizar_marca_tempo=Sim\r\n";
  }
  return caminho;
}

void LerComoOAgendador(benchmark::State& AEstado) {
  const std::string caminho = CriarTarefas(static_cast<int>(AEstado.range(0)));
  const char* chaves[] = {"tipo",  "compactar", "compactar_senha", "dia_semana", "horario",
                          "senha", "nome_tarefa", "servidor",     "usuario",    "banco",
                          "porta", "destino",   "manter",          "utilizar_marca_tempo"};
  for (auto _ : AEstado) {
    const velmarith::TIniFile tarefas(caminho);
    size_t total = 0;
    for (const auto& secao : tarefas.ReadSections()) {
      for (const char* chave : chaves) total += tarefas.ReadString(secao, chave, "").size();
      total += velmarith::TvmUtil::DecodeString(tarefas.ReadString(secao, "compactar_senha", "")).size();
    }
    benchmark::DoNotOptimize(total);
  }
  AEstado.SetComplexityN(AEstado.range(0));
  std::remove(caminho.c_str());
}

}  // namespace

BENCHMARK(LerComoOAgendador)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
