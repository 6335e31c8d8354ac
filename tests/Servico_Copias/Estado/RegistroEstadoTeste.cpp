// What the service tells of its tasks: the missed-run rule and the next due
// time over a set clock; the state file of the real service program across
// a successful, a failed and a running task, runs asked for through the
// request file and from the command line, and the metrics file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ReceptorSyslog.h"
#include "Comum/Agendamento.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/TipoExecucao.h"
#include "Estado/Metricas.h"
#include "Estado/RegistroEstado.h"

extern char** environ;

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

// 2026-12-14 is a Monday.
TDataHora Dia(int ADia, int AHora, int AMinuto, int ASegundo = 0) {
  return CriarDataHora(2026, 12, ADia, AHora, AMinuto, ASegundo);
}

TEST(Agendamento, TarefaPerdida) {
  const std::optional<TDataHora> nunca;
  const auto semanaAntes = Dia(7, 8, 0);
  struct TCaso {
    const char* Caso;
    std::string DiaSemana, Horario;
    std::optional<TDataHora> UltimoInicio, VistaDesde;
    TDataHora Agora;
    bool Perdida;
  };
  const TCaso casos[] = {
      {"ran at its minute", ";1", "23:30", Dia(14, 23, 30, 1), semanaAntes, Dia(15, 9, 0), false},
      {"machine off on Monday night", ";1", "23:30", Dia(7, 23, 30), semanaAntes, Dia(15, 9, 0),
       true},
      {"never ran though known for a week", ";1", "23:30", nunca, semanaAntes, Dia(15, 9, 0), true},
      {"still inside its own minute", ";1", "23:30", Dia(7, 23, 30), semanaAntes,
       Dia(14, 23, 30, 59), false},
      {"one minute later", ";1", "23:30", Dia(7, 23, 30), semanaAntes, Dia(14, 23, 31), true},
      {"created after its due minute", ";1", "23:30", nunca, Dia(15, 8, 0), Dia(15, 9, 0), false},
      {"never seen by the service", ";1", "23:30", nunca, nunca, Dia(15, 9, 0), false},
      {"no day chosen", ";", "23:30", nunca, semanaAntes, Dia(15, 9, 0), false},
      {"horario the scheduler never matches", ";1", "8:30", nunca, semanaAntes, Dia(15, 9, 0),
       false},
      {"due today, not yet time", ";1,2", "23:30", Dia(14, 23, 30), semanaAntes, Dia(15, 9, 0),
       false},
      {"run by hand after the due minute counts", ";1", "23:30", Dia(15, 7, 0), semanaAntes,
       Dia(15, 9, 0), false},
      {"across a month end", ";2", "01:00", Dia(1, 1, 0), CriarDataHora(2026, 11, 20), Dia(9, 1, 5),
       true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TarefaPerdida(c.DiaSemana, c.Horario, c.UltimoInicio, c.VistaDesde, c.Agora),
              c.Perdida)
        << c.Caso;
}

TEST(Agendamento, ProximaExecucao) {
  struct TCaso {
    std::string DiaSemana, Horario;
    TDataHora APartir;
    std::string Esperada;  // empty: never
  };
  const TCaso casos[] = {
      {";1,3,5", "23:30", Dia(14, 23, 30), "2026-12-14 23:30:00"},  // its own minute
      {";1,3,5", "23:30", Dia(14, 23, 31), "2026-12-16 23:30:00"},
      {";0", "00:00", Dia(31, 12, 0), "2027-01-03 00:00:00"},  // across the year
      {";6", "07:05", Dia(19, 7, 5), "2026-12-19 07:05:00"},
      {";6", "07:05", Dia(19, 7, 6), "2026-12-26 07:05:00"},  // a week on
      {";", "07:05", Dia(19, 7, 0), ""},
      {";1", "08:30:00", Dia(14, 0, 0), ""},
      {";1", "24:00", Dia(14, 0, 0), ""},
  };
  for (const auto& c : casos) {
    const auto proxima = ProximaExecucao(c.DiaSemana, c.Horario, c.APartir);
    EXPECT_EQ(proxima ? FormatarIso(*proxima) : std::string(), c.Esperada)
        << c.DiaSemana << " " << c.Horario;
  }
}

pid_t Iniciar(const std::vector<std::string>& AArgumentos) {
  std::vector<char*> argv;
  for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return pid;
}

// Waits until APredicado holds for the state file, or fails the test.
template <typename Predicado>
TEstadoServico Aguardar(const std::string& AArquivo, Predicado APredicado, const char* AOque) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  TEstadoServico estado;
  while (std::chrono::steady_clock::now() < limite) {
    estado = LerEstado(AArquivo);
    if (APredicado(estado)) return estado;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "timed out waiting for: " << AOque << "\n" << LerBytes(AArquivo);
  return estado;
}

// /ESTADO --json of the program, read by Python's json module; AExpressao
// (over the object d) printed by Python.
std::string CamposJson(const std::string& ABinario, const std::string& AExpressao) {
  const auto r = testes::ExecutarProgramaSeparado({ABinario, "/ESTADO", "--json"});
  EXPECT_EQ(r.Erro, "");
  TPastaTemporaria pasta;
  GravarBytes(pasta / "estado.json", r.Saida);
  auto lido = ExecutarPrograma(
      {"/usr/bin/python3", "-c",
       "import json,sys; d=json.load(open(sys.argv[1])); print(" + AExpressao + ")",
       pasta / "estado.json"});
  EXPECT_EQ(lido.Codigo, 0) << lido.Saida << "\n" << r.Saida;
  while (!lido.Saida.empty() && lido.Saida.back() == '\n') lido.Saida.pop_back();
  return lido.Saida;
}

bool Terminou(const TEstadoServico& AEstado, const std::string& ASecao) {
  const auto* t = AEstado.Tarefa(ASecao);
  return t != nullptr && !t->Fim.empty() && !t->EmExecucao;
}

// The real program in an install folder of its own, with three file tasks
// that are never due by the clock: runs are asked for.
class EstadoServicoTeste : public ::testing::Test {
 protected:
  TPastaTemporaria FInstalacao, FDados, FEtc;
  std::string FBinario = FInstalacao / "Servico_Copias";
  std::string FEstado = FInstalacao / "estado.ini";
  testes::TReceptorSyslog FLog;

  void SetUp() override {
    fs::copy_file(VELMARITH_BINARIO_SERVICO, FBinario);
    fs::create_directories(FDados / "origem/sub");
    GravarBytes(FDados / "origem/sub/a.txt", std::string(3000, 'a'));
    GravarBytes(FDados / "origem/b.txt", std::string(1000, 'b'));
    TIniFile tarefas(FInstalacao / "tarefas.ini");
    const std::vector<std::pair<std::string, std::string>> comuns = {
        {"tipo", "Arquivo"},
        {"origem", FDados / "origem"},
        {"destino", FDados / "copias"},
        {"dia_semana", ";"},
        {"utilizar_marca_tempo", "Não"}};
    auto tarefa = [&](const std::string& ASecao,
                      std::vector<std::pair<std::string, std::string>> AChaves) {
      AChaves.insert(AChaves.begin(), comuns.begin(), comuns.end());
      tarefas.WriteStrings(ASecao, AChaves);
    };
    tarefa("{OK}", {{"nome_tarefa", "DOCS"}});
    tarefa("{FALHA}", {{"nome_tarefa", "RUIM"}, {"origem", FDados / "nao_existe"}});
    // The post-backup event keeps the run going a while after the copy.
    tarefa("{LENTO}", {{"nome_tarefa", "LENTO"}, {"eventos_pos_backup", "EXEC,sleep 2"}});
    TIniFile(FEtc / "instalacao.ini").WriteString("METRICAS", "pasta", FDados.Caminho());
    ::setenv("VELMARITH_ETC", FEtc.Caminho().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("VELMARITH_ETC"); }
};

TEST_F(EstadoServicoTeste, ExecucoesSolicitadasGravamEstadoEMetricas) {
  const pid_t servico = Iniciar({FBinario});
  ASSERT_GT(servico, 0);
  Aguardar(
      FEstado, [](const TEstadoServico& e) { return e.Processo != 0 && e.Tarefas.size() == 3; },
      "the service's first pass");
  EXPECT_TRUE(ServicoAtivo(FEstado, std::chrono::seconds(4)));

  SolicitarExecucao(FInstalacao.Caminho(), "{LENTO}", "");
  auto estado = Aguardar(
      FEstado,
      [](const TEstadoServico& e) {
        const auto* t = e.Tarefa("{LENTO}");
        return t && t->EmExecucao && t->ArquivosTotal == 2;
      },
      "the slow task running with its progress");
  const auto* lento = estado.Tarefa("{LENTO}");
  EXPECT_EQ(lento->BytesTotal, 4000u);
  EXPECT_TRUE(lento->Fim.empty());
  SolicitarExecucao(FInstalacao.Caminho(), "{OK}", "");
  SolicitarExecucao(FInstalacao.Caminho(), "{FALHA}", "");
  SolicitarExecucao(FInstalacao.Caminho(), "{SUMIU}", "");
  estado = Aguardar(
      FEstado,
      [](const TEstadoServico& e) {
        return Terminou(e, "{LENTO}") && Terminou(e, "{OK}") && Terminou(e, "{FALHA}");
      },
      "the three runs ended");
  EXPECT_FALSE(fs::exists(FInstalacao / "executar.ini")) << "the service took the requests";

  const auto* ok = estado.Tarefa("{OK}");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->Nome, "DOCS");
  EXPECT_EQ(ok->Resultado, RESULTADO_SUCESSO);
  EXPECT_EQ(ok->Tamanho, 4000u) << "the backup made: the copied tree";
  EXPECT_EQ(ok->UltimoSucesso, ok->Fim);
  EXPECT_LE(ok->Inicio, ok->Fim);
  EXPECT_TRUE(ok->Erro.empty());
  EXPECT_EQ(ok->Verificacao, "2 arquivo(s) conferido(s) por nome, tamanho")
      << "what the read-back of the copy checked";
  const auto* falha = estado.Tarefa("{FALHA}");
  ASSERT_NE(falha, nullptr);
  EXPECT_EQ(falha->Resultado, RESULTADO_FALHA);
  EXPECT_NE(falha->Erro.find("nao_existe"), std::string::npos) << falha->Erro;
  EXPECT_TRUE(falha->UltimoSucesso.empty());
  lento = estado.Tarefa("{LENTO}");
  EXPECT_EQ(lento->Resultado, RESULTADO_SUCESSO);
  EXPECT_GE(lento->Duracao, 1);
  EXPECT_EQ(lento->ArquivosFeitos, 2u);

  // The vanished task's request was dropped.
  std::vector<std::string> descartes;
  for (const auto& e : FLog.ReceberTodos(std::chrono::milliseconds(500)))
    if (e.Fonte == "Velmarith_Backup") descartes.push_back(e.Mensagem);
  EXPECT_NE(std::find(descartes.begin(), descartes.end(),
                      "Execução solicitada descartada: a tarefa {SUMIU} não existe mais"),
            descartes.end());

  // The metrics file, checked by the Prometheus tool itself.
  const std::string metricas = FDados / "velmarith_backup.prom";
  const std::string texto = LerBytes(metricas);
  EXPECT_NE(texto.find("velmarith_backup_last_result{section=\"{FALHA}\",task=\"RUIM\"} 0\n"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("velmarith_backup_last_result{section=\"{OK}\",task=\"DOCS\"} 1\n"),
            std::string::npos);
  EXPECT_NE(texto.find("velmarith_backup_last_size_bytes{section=\"{OK}\",task=\"DOCS\"} 4000\n"),
            std::string::npos);
  EXPECT_NE(texto.find("velmarith_backup_service_start_timestamp_seconds "), std::string::npos);
  const auto promtool =
      ExecutarPrograma({"/bin/sh", "-c", "promtool check metrics < '" + metricas + "'"});
  EXPECT_EQ(promtool.Codigo, 0) << promtool.Saida;

  // From the command line while the service runs: handed to it and followed.
  const auto linha = ExecutarPrograma({FBinario, "/EXECUTAR", "docs"});
  EXPECT_EQ(linha.Codigo, 0) << linha.Saida;
  EXPECT_NE(linha.Saida.find("DOCS: Sucesso"), std::string::npos) << linha.Saida;
  // Start times have whole seconds: the count of runs tells a new one.
  EXPECT_GT(LerEstado(FEstado).Tarefa("{OK}")->Execucoes, ok->Execucoes) << "a new run";
  const auto ruim = ExecutarPrograma({FBinario, "/EXECUTAR", "{falha}"});
  EXPECT_EQ(ruim.Codigo, 1) << ruim.Saida;

  // A failed task with the service running: its own status, and the same
  // state as JSON for a script, read by Python's own parser.
  EXPECT_EQ(ExecutarPrograma({FBinario, "/ESTADO"}).Codigo, 4);
  EXPECT_EQ(CamposJson(FBinario,
                       "d['codigo_saida'], d['servico']['em_execucao'], len(d['tarefas']), "
                       "[(t['nome'], t['tipo'], t['ultimo_resultado'], t['com_problema']) "
                       "for t in d['tarefas']], 'nao_existe' in d['tarefas'][1]['ultimo_erro'], "
                       "d['tarefas'][0]['tamanho_bytes'], d['tarefas'][0]['andamento'], "
                       "d['tarefas'][0]['copia_externa']"),
            "4 True 3 [('DOCS', 'Arquivo', 'Sucesso', False), ('RUIM', 'Arquivo', 'Falha', True), "
            "('LENTO', 'Arquivo', 'Sucesso', False)] True 4000 None None");

  ::kill(servico, SIGTERM);
  int status = 0;
  ::waitpid(servico, &status, 0);
  EXPECT_FALSE(ServicoAtivo(FEstado, std::chrono::seconds(4)))
      << "a stopped service says so at once";
  const auto lista = ExecutarPrograma({FBinario, "/ESTADO"});
  EXPECT_EQ(lista.Codigo, 3) << "the service is not running: before any failed task";
  EXPECT_EQ(CamposJson(FBinario, "d['codigo_saida'], d['servico']['em_execucao']"), "3 False");
  EXPECT_NE(lista.Saida.find("Serviço parado"), std::string::npos) << lista.Saida;
  EXPECT_NE(lista.Saida.find("RUIM {FALHA}"), std::string::npos) << lista.Saida;
  EXPECT_NE(lista.Saida.find("Resultado: Falha"), std::string::npos) << lista.Saida;
}

// The metrics folder belongs to another account, which plants a link of
// the file's name to a root-only file: the link is replaced, the file it
// points at stays as it was. A folder everyone may write to is refused, with
// one warning however many writes are tried.
TEST_F(EstadoServicoTeste, MetricasNuncaSeguemLinkEPastaAbertaEAvisadaUmaVez) {
  const std::string metricas = FDados / "velmarith_backup.prom";
  const std::string segredo = FEtc / "segredo";
  GravarBytes(segredo, "segredo\n");
  fs::permissions(segredo, fs::perms(0600));
  ASSERT_EQ(::chown(FDados.Caminho().c_str(), 65534, 65534), 0);
  fs::create_symlink(segredo, metricas);

  const pid_t servico = Iniciar({FBinario});
  ASSERT_GT(servico, 0);
  Aguardar(
      FEstado,
      [&](const TEstadoServico&) { return fs::is_regular_file(fs::symlink_status(metricas)); },
      "the metrics written in the other account's folder");
  EXPECT_EQ(LerBytes(segredo), "segredo\n");
  EXPECT_EQ(fs::status(segredo).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(metricas).permissions(), fs::perms(0644)) << "the collector reads it";
  EXPECT_NE(LerBytes(metricas).find("velmarith_backup_service_start_timestamp_seconds "),
            std::string::npos);

  fs::remove(metricas);
  fs::create_symlink(segredo, metricas);
  fs::permissions(FDados.Caminho(), fs::perms(0777));
  FLog.ReceberTodos(std::chrono::milliseconds(100));
  // A run of a few seconds writes the state (and tries the metrics) every
  // second.
  SolicitarExecucao(FInstalacao.Caminho(), "{LENTO}", "");
  Aguardar(
      FEstado, [](const TEstadoServico& e) { return Terminou(e, "{LENTO}"); }, "the run ended");
  ::kill(servico, SIGTERM);
  int status = 0;
  ::waitpid(servico, &status, 0);

  std::vector<std::string> avisos;
  for (const auto& e : FLog.ReceberTodos(std::chrono::milliseconds(500)))
    if (e.Mensagem.find("métricas") != std::string::npos) avisos.push_back(e.Mensagem);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], "As métricas não foram gravadas: A pasta " + FDados.Caminho() +
                           " não é usada: outros usuários podem criar ou trocar arquivos nela");
  EXPECT_TRUE(fs::is_symlink(metricas)) << "nothing written in a refused folder";
  EXPECT_EQ(LerBytes(segredo), "segredo\n");
}

// An account outside the data folder's group: the folder (here 0711, so
// the program can still be started from it) and the task store are closed
// to it. It is told what it takes, not killed by an uncaught error.
TEST_F(EstadoServicoTeste, ContaForaDoGrupoRecebeMensagemClara) {
  fs::permissions(FInstalacao.Caminho(), fs::perms(0711));
  ASSERT_EQ(fs::status(FInstalacao / "tarefas.ini").permissions(), fs::perms(0600));
  for (const std::vector<std::string>& opcoes :
       {std::vector<std::string>{"/ESTADO"}, std::vector<std::string>{"/EXECUTAR", "DOCS"}}) {
    SCOPED_TRACE(opcoes[0]);
    std::vector<std::string> comando = {"setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups", FBinario};
    comando.insert(comando.end(), opcoes.begin(), opcoes.end());
    const auto r = ExecutarPrograma(comando);
    EXPECT_EQ(r.Codigo, 1) << r.Saida;
    EXPECT_NE(r.Saida.find("Servico_Copias: esta conta não pode ler a pasta de dados " +
                           FInstalacao.Caminho() + " (Permission denied)"),
              std::string::npos)
        << r.Saida;
    EXPECT_NE(r.Saida.find("use o root ou uma conta do grupo dono da pasta"), std::string::npos)
        << r.Saida;
  }
  EXPECT_FALSE(fs::exists(FDados / "copias")) << "nothing ran";
}

// The idle service holds the archives' passwords: no dump of its memory,
// and no process of its own account may read it. The kernel then gives its
// /proc entries to root, which shows on a service run by another account.
TEST_F(EstadoServicoTeste, MemoriaDoServicoFechadaAoDespejo) {
  for (const auto& e : fs::recursive_directory_iterator(FInstalacao.Caminho()))
    ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(FInstalacao.Caminho().c_str(), 65534, 65534), 0);
  const pid_t servico =
      Iniciar({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", FBinario});
  ASSERT_GT(servico, 0);
  Aguardar(
      FEstado, [](const TEstadoServico& e) { return e.Processo != 0; }, "the service started");
  struct stat info {};
  EXPECT_EQ(::stat(("/proc/" + std::to_string(servico) + "/environ").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u) << "a dumpable process's entries belong to its own account";
  ::kill(servico, SIGTERM);
  int status = 0;
  ::waitpid(servico, &status, 0);
}

// Every task's last run succeeded and the service runs: status 0, the
// check a monitoring system makes.
TEST_F(EstadoServicoTeste, EstadoSemFalhaComServicoAtivoSaiComZero) {
  EXPECT_EQ(ExecutarPrograma({FBinario, "/ESTADO"}).Codigo, 3) << "no service yet";
  const pid_t servico = Iniciar({FBinario});
  ASSERT_GT(servico, 0);
  Aguardar(
      FEstado, [](const TEstadoServico& e) { return e.Processo != 0 && e.Tarefas.size() == 3; },
      "the service's first pass");
  EXPECT_EQ(ExecutarPrograma({FBinario, "/ESTADO"}).Codigo, 0) << "nothing ran, nothing failed";
  SolicitarExecucao(FInstalacao.Caminho(), "{OK}", "");
  Aguardar(
      FEstado, [](const TEstadoServico& e) { return Terminou(e, "{OK}"); }, "the run ended");
  const auto texto = ExecutarPrograma({FBinario, "/ESTADO"});
  EXPECT_EQ(texto.Codigo, 0) << texto.Saida;
  EXPECT_NE(texto.Saida.find("Serviço em execução desde"), std::string::npos) << texto.Saida;
  EXPECT_EQ(CamposJson(FBinario, "d['codigo_saida'], d['tarefas'][0]['ultimo_resultado']"),
            "0 Sucesso");
  ::kill(servico, SIGTERM);
  int status = 0;
  ::waitpid(servico, &status, 0);
}

// The kind of a file task's run, as the job leaves it in its progress,
// reaches the state file, /ESTADO (text and JSON) and the metrics. A run that
// ended before deciding (and a new run until it ends) has none, and a state
// file of an older version, without the key, shows as it always did.
TEST_F(EstadoServicoTeste, TipoDaExecucaoNoEstadoNaConsultaENasMetricas) {
  TRelogioFixo relogio(Dia(16, 22, 0, 5));
  TRegistroEstado registro(FInstalacao.Caminho() + "/", relogio, false, FDados.Caminho());
  registro.Iniciar("{OK}", "DOCS", "Arquivo")->TipoExecucao = EXECUCAO_INCREMENTAL;
  registro.Terminar("{OK}", "");
  registro.Iniciar("{FALHA}", "RUIM", "Arquivo");
  registro.Terminar("{FALHA}", "Origem não encontrada");
  registro.Iniciar("{LENTO}", "LENTO", "Arquivo")->TipoExecucao = EXECUCAO_DIFERENCIAL;
  registro.Terminar("{LENTO}", "");
  EXPECT_EQ(LerEstado(FEstado).Tarefa("{OK}")->TipoExecucao, "Incremental");
  EXPECT_EQ(LerEstado(FEstado).Tarefa("{FALHA}")->TipoExecucao, "");

  const std::string metricas = LerBytes(FDados / "velmarith_backup.prom");
  EXPECT_NE(metricas.find("velmarith_backup_last_run_kind{section=\"{OK}\",task=\"DOCS\"} 1\n"),
            std::string::npos)
      << metricas;
  EXPECT_NE(metricas.find("velmarith_backup_last_run_kind{section=\"{LENTO}\",task=\"LENTO\"} 2\n"),
            std::string::npos);
  EXPECT_EQ(metricas.find("velmarith_backup_last_run_kind{section=\"{FALHA}\""), std::string::npos);
  const auto promtool = ExecutarPrograma(
      {"/bin/sh", "-c", "promtool check metrics < '" + FDados / "velmarith_backup.prom" + "'"});
  EXPECT_EQ(promtool.Codigo, 0) << promtool.Saida;

  auto texto = ExecutarPrograma({FBinario, "/ESTADO"}).Saida;
  EXPECT_NE(texto.find("DOCS {OK}\n  Última execução: 16/12/2026 22:00:05 (Incremental)\n"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("RUIM {FALHA}\n  Última execução: 16/12/2026 22:00:05\n"), std::string::npos)
      << texto;
  EXPECT_EQ(CamposJson(FBinario, "[t['tipo_execucao'] for t in d['tarefas']]"),
            "['Incremental', None, 'Diferencial']");

  // A new run of DOCS: the kind shown is not the previous run's.
  relogio.Definir(Dia(17, 22, 0, 5));
  const auto andamento = registro.Iniciar("{OK}", "DOCS", "Arquivo");
  EXPECT_EQ(LerEstado(FEstado).Tarefa("{OK}")->TipoExecucao, "");
  andamento->TipoExecucao = EXECUCAO_COMPLETA;
  registro.Terminar("{OK}", "");
  EXPECT_EQ(LerEstado(FEstado).Tarefa("{OK}")->TipoExecucao, "Completa");

  // The file as an older version wrote it.
  std::string antigo = LerBytes(FEstado);
  for (std::size_t i; (i = antigo.find("tipo_execucao=")) != std::string::npos;)
    antigo.erase(i, antigo.find('\n', i) + 1 - i);
  GravarBytes(FEstado, antigo);
  ASSERT_EQ(LerEstado(FEstado).Tarefa("{LENTO}")->Resultado, RESULTADO_SUCESSO);
  texto = ExecutarPrograma({FBinario, "/ESTADO"}).Saida;
  EXPECT_NE(texto.find("LENTO {LENTO}\n  Última execução: 16/12/2026 22:00:05\n"),
            std::string::npos)
      << texto;
  EXPECT_EQ(CamposJson(FBinario, "[t['tipo_execucao'] for t in d['tarefas']]"),
            "[None, None, None]");
  EXPECT_EQ(TextoMetricas(LerEstado(FEstado)).find("velmarith_backup_last_run_kind{"),
            std::string::npos);
}

// A ZIP task of some seconds: the state file shows its bytes and files
// moving while it packs, not 0 until the end.
TEST_F(EstadoServicoTeste, AndamentoDeTarefaZipAvancaNoEstado) {
  // Text that deflates slowly at the writer's level: words from a small
  // generator, ARQUIVOS files of 6 MB: the run must outlast several of the state
  // file's one-second writes on a machine with cores to spare.
  fs::create_directories(FDados / "grande");
  constexpr unsigned ARQUIVOS = 40;
  uint32_t semente = 12345;
  for (unsigned i = 0; i < ARQUIVOS; ++i) {
    std::string texto;
    texto.reserve(6 << 20);
    while (texto.size() < (6u << 20)) {
      semente = semente * 1103515245u + 12345u;
      texto += "registro " + std::to_string(semente % 100000) + " valor " +
               std::to_string((semente >> 8) % 977) + (semente % 7 == 0 ? "\n" : "; ");
    }
    GravarBytes(FDados / ("grande/parte" + std::to_string(i) + ".txt"), texto);
  }
  TIniFile(FInstalacao / "tarefas.ini")
      .WriteStrings("{ZIP}", {{"tipo", "Arquivo"},
                              {"nome_tarefa", "ZIPADO"},
                              {"origem", FDados / "grande"},
                              {"destino", FDados / "copias"},
                              {"dia_semana", ";"},
                              {"compactar", "Sim"},
                              {"utilizar_marca_tempo", "Não"}});
  // A staging folder of this test's own: another test program packing a
  // task of the same name at the same time would share /tmp/Velmarith.
  fs::create_directories(FDados / "tmp");
  const char* antes = std::getenv("TMPDIR");
  const std::string tmpdirAntes = antes ? antes : "";
  ::setenv("TMPDIR", (FDados / "tmp").c_str(), 1);
  const pid_t servico = Iniciar({FBinario});
  if (antes)
    ::setenv("TMPDIR", tmpdirAntes.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_GT(servico, 0);
  Aguardar(
      FEstado, [](const TEstadoServico& e) { return e.Processo != 0 && e.Tarefas.size() == 4; },
      "the service's first pass");
  SolicitarExecucao(FInstalacao.Caminho(), "{ZIP}", "");
  // Every state the file shows while the task runs.
  std::vector<TEstadoTarefa> vistos;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limite) {
    const TEstadoServico e = LerEstado(FEstado);
    const auto* t = e.Tarefa("{ZIP}");
    if (t && t->EmExecucao) vistos.push_back(*t);
    if (Terminou(e, "{ZIP}")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(servico, SIGTERM);
  int status = 0;
  ::waitpid(servico, &status, 0);

  const uint64_t total = ARQUIVOS * (6u << 20);
  bool meio = false;
  uint64_t anterior = 0;
  std::string sequencia;
  for (const auto& t : vistos) {
    EXPECT_GE(t.BytesFeitos, anterior) << "progress never goes back";
    anterior = t.BytesFeitos;
    if (t.BytesTotal >= total && t.BytesFeitos > 0 && t.BytesFeitos < t.BytesTotal) meio = true;
    sequencia += " " + std::to_string(t.BytesFeitos) + "/" + std::to_string(t.BytesTotal) + " [" +
                 t.Etapa + "]";
  }
  EXPECT_TRUE(meio) << vistos.size() << " states seen while running:" << sequencia;
  const TEstadoServico final = LerEstado(FEstado);
  const auto* fim = final.Tarefa("{ZIP}");
  ASSERT_NE(fim, nullptr);
  EXPECT_EQ(fim->Resultado, RESULTADO_SUCESSO) << fim->Erro;
  EXPECT_EQ(fim->BytesFeitos, fim->BytesTotal);
  EXPECT_EQ(fim->ArquivosFeitos, ARQUIVOS);
}

TEST_F(EstadoServicoTeste, LinhaDeComandoSemServicoExecutaNoProprioProcesso) {
  const auto ok = ExecutarPrograma({FBinario, "/EXECUTAR", "DOCS"});
  EXPECT_EQ(ok.Codigo, 0) << ok.Saida;
  EXPECT_EQ(LerBytes(FDados / "copias/DOCS/origem/b.txt"), std::string(1000, 'b'));
  const auto ruim = ExecutarPrograma({FBinario, "/EXECUTAR", "RUIM"});
  EXPECT_EQ(ruim.Codigo, 1) << ruim.Saida;
  EXPECT_NE(ruim.Saida.find("RUIM: Falha: "), std::string::npos) << ruim.Saida;
  EXPECT_EQ(ExecutarPrograma({FBinario, "/EXECUTAR", "NENHUMA"}).Codigo, 1);

  const TEstadoServico estado = LerEstado(FEstado);
  EXPECT_EQ(estado.Processo, 0) << "no service runs";
  EXPECT_FALSE(ServicoAtivo(FEstado, std::chrono::seconds(4)));
  ASSERT_NE(estado.Tarefa("{OK}"), nullptr);
  EXPECT_EQ(estado.Tarefa("{OK}")->Resultado, RESULTADO_SUCESSO);
  ASSERT_NE(estado.Tarefa("{FALHA}"), nullptr);
  EXPECT_EQ(estado.Tarefa("{FALHA}")->Resultado, RESULTADO_FALHA);

  // The run of this process wrote the metrics too, as the service would.
  const std::string metricas = LerBytes(FDados / "velmarith_backup.prom");
  EXPECT_NE(metricas.find("velmarith_backup_last_result{section=\"{OK}\",task=\"DOCS\"} 1\n"),
            std::string::npos)
      << metricas;
  EXPECT_NE(metricas.find("velmarith_backup_last_result{section=\"{FALHA}\",task=\"RUIM\"} 0\n"),
            std::string::npos)
      << metricas;
}

// No system log at all: the job's records reach standard error with their
// priority; piped, standard output holds only the final line.
TEST_F(EstadoServicoTeste, SemLogDoSistemaAsLinhasVaoParaASaidaDeErro) {
  const std::vector<std::string> semSocket{"VELMARITH_SYSLOG_SOCKET=" + (FDados / "sem.sock")};
  const auto ok = testes::ExecutarProgramaSeparado({FBinario, "/EXECUTAR", "DOCS"}, semSocket);
  EXPECT_EQ(ok.Codigo, 0) << ok.Erro;
  EXPECT_TRUE(ok.Saida.starts_with("DOCS: Sucesso em ")) << ok.Saida;
  EXPECT_EQ(std::count(ok.Saida.begin(), ok.Saida.end(), '\n'), 1) << ok.Saida;
  EXPECT_EQ(ok.Erro.find('\r'), std::string::npos) << "no progress line when piped";
  EXPECT_NE(ok.Erro.find("<6>"), std::string::npos) << ok.Erro;
  EXPECT_NE(ok.Erro.find("Backup executado com sucesso"), std::string::npos) << ok.Erro;
  const auto ruim = testes::ExecutarProgramaSeparado({FBinario, "/EXECUTAR", "RUIM"}, semSocket);
  EXPECT_EQ(ruim.Codigo, 1);
  const size_t erro = ruim.Erro.find("<3>");
  ASSERT_NE(erro, std::string::npos) << ruim.Erro;
  EXPECT_NE(ruim.Erro.find("nao_existe", erro), std::string::npos) << ruim.Erro;
  EXPECT_TRUE(FLog.ReceberTodos(std::chrono::milliseconds(100)).empty());
}

}  // namespace
}  // namespace velmarith
