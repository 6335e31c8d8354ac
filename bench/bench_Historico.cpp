// Recording one backup in a history.ini of 100,000 entries, and the writes
// the manager makes to large INI files. Reports the time per write and the
// process's resident memory: the peak, and what stays after the writes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Comum/IniFile.h"
#include "Comum/untUtil.h"
#include "GeradorTarefas.h"
#include "Plataforma/Memoria.h"

namespace {

using namespace velmarith;

constexpr int TAREFAS = 20;

std::string Guid(int ATarefa) {
  char guid[64];
  std::snprintf(guid, sizeof guid, "{%08X-1111-4222-8333-444455556666}", ATarefa);
  return guid;
}

// N entries spread over TAREFAS tasks, as the service writes them, streamed
// to disk so the bench process itself never holds the file.
std::string CriarHistorico(const std::string& APasta, int AEntradas) {
  std::filesystem::create_directories(APasta);
  const std::string caminho = APasta + "history.ini";
  std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < AEntradas; ++i) {
    const int tarefa = i % TAREFAS;
    arquivo << "[" << Guid(tarefa) << "\\" << i / TAREFAS
            << "]\r\ndata_hora=14/12/2026 23:30:" << (i % 60 < 10 ? "0" : "") << i % 60
            << "\r\ndestino=/srv/copias/ERP LOJA " << tarefa << "/erp_loja_20261214_233000_" << i
            << ".zip\r\ntamanho=1234,56 MB\r\n";
  }
  return caminho;
}

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha)) {
    if (linha.starts_with("VmRSS:")) return std::stol(linha.substr(6));
  }
  return -1;
}

long PicoRssKb() {
  rusage uso{};
  ::getrusage(RUSAGE_SELF, &uso);
  return uso.ru_maxrss;
}

void Memoria(benchmark::State& AEstado, long AAntes) {
  AEstado.counters["rss_before_MB"] = static_cast<double>(AAntes) / 1024;
  AEstado.counters["rss_peak_MB"] = static_cast<double>(PicoRssKb()) / 1024;
  AEstado.counters["rss_after_MB"] = static_cast<double>(RssKb()) / 1024;
}

std::string Pasta(const char* ANome) {
  return "/tmp/velmarith-bench-" + std::string(ANome) + "-" + std::to_string(::getpid()) + "/";
}

// What the database job does after each backup. Runs first: the peak it
// reports is its own.
void GravarEntradaDeHistorico(benchmark::State& AEstado) {
  const std::string pasta = Pasta("historico");
  const std::string historico = CriarHistorico(pasta, static_cast<int>(AEstado.range(0)));
  const std::string copia = pasta + "erp_loja_20261215_233000.zip";
  std::ofstream(copia) << std::string(4096, 'x');
  const long antes = RssKb();
  for (auto _ : AEstado) TvmUtil::GerarHistorico(Guid(7), copia, historico);
  Memoria(AEstado, antes);
  std::filesystem::remove_all(pasta);
}

// The manager clearing one task's history: every entry of the task erased in
// one write.
void ApagarHistoricoDeUmaTarefa(benchmark::State& AEstado) {
  const std::string pasta = Pasta("apagar");
  const long antes = RssKb();
  for (auto _ : AEstado) {
    AEstado.PauseTiming();
    const std::string historico = CriarHistorico(pasta, static_cast<int>(AEstado.range(0)));
    TIniFile ini(historico);
    const auto secoes = ini.ReadSubSections(Guid(3));
    AEstado.ResumeTiming();
    ini.EraseSections(secoes);
  }
  Memoria(AEstado, antes);
  std::filesystem::remove_all(pasta);
}

// The task editor saving all its keys into a task store of N sections.
void SalvarTarefa(benchmark::State& AEstado) {
  const std::string pasta = Pasta("tarefas");
  std::filesystem::create_directories(pasta);
  bench::GravarTarefas(pasta + "tarefas.ini", static_cast<int>(AEstado.range(0)));
  const long antes = RssKb();
  int n = 0;
  for (auto _ : AEstado) {
    TIniFile ini(pasta + "tarefas.ini");
    ini.WriteStrings(Guid(5), {{"tipo", "Banco de dados"},
                               {"nome_tarefa", "TAREFA " + std::to_string(n++)},
                               {"servidor", "localhost"},
                               {"porta", "3306"},
                               {"usuario", "root"},
                               {"senha", ""},
                               {"banco", "erp"},
                               {"dia_semana", ";1,3,5"},
                               {"horario", "23:30"},
                               {"destino", "/srv/copias"},
                               {"manter", "3"},
                               {"compactar", "Sim"},
                               {"compactar_senha", ""},
                               {"utilizar_marca_tempo", "Sim"}});
  }
  Memoria(AEstado, antes);
  std::filesystem::remove_all(pasta);
}

}  // namespace

BENCHMARK(GravarEntradaDeHistorico)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(ApagarHistoricoDeUmaTarefa)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SalvarTarefa)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // As the service itself runs.
  velmarith::plataforma::ManterMemoriaEntrePassos();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
