// The scheduling pass against a clock the tests set, with the jobs recorded
// instead of run, and the error reports received on a syslog socket.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "Agenda/EmailsRelatorio.h"
#include "Agenda/untMain.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Arquivos/BackupArquivos.h"
#include "Comum/Agendamento.h"
#include "Comum/IniFile.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Comum/untUtil.h"
#include "Eventos/System.Logger.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarBytes;
using testes::TPastaTemporaria;
using testes::TReceptorSyslog;

// A gate a file job stops at until the test opens it.
class TPortao {
 public:
  // Marks the arrival and wakes AguardarChegada, then blocks until Abrir is called. The predicate
  // lets the job pass at once if Abrir came first. The 30 s limit means a test that never opens
  // the gate cannot hold the queue's worker forever.
  void Esperar() {
    std::unique_lock trava(FMutex);
    FChegou = true;
    FMudou.notify_all();
    FMudou.wait_for(trava, std::chrono::seconds(30), [this] { return FAberto; });
  }
  // Returns false if no job reached Esperar within 30 s, so an ASSERT_TRUE on it fails the test
  // instead of hanging it.
  bool AguardarChegada() {
    std::unique_lock trava(FMutex);
    return FMudou.wait_for(trava, std::chrono::seconds(30), [this] { return FChegou; });
  }
  // The flag is set under the mutex and the notification is sent after the lock is released. Any
  // waiter rechecks FAberto under the lock, so it cannot miss the opening.
  void Abrir() {
    {
      std::lock_guard trava(FMutex);
      FAberto = true;
    }
    FMudou.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FMudou;
  // Neither flag is ever reset, so a gate holds one job once; any later Esperar passes straight
  // through.
  bool FChegou = false, FAberto = false;
};

// Records what the scheduler dispatched; a file job may take "time". File
// jobs run on the queue's worker: the test reads what they recorded once the
// queue is idle or the job waits at a gate.
class TDespachoGravado final : public TDespachoTarefas {
 public:
  // Each job is copied as it is dispatched. Ordem puts file job names and database backup names in
  // one sequence, so tests can check the order across both kinds.
  std::vector<TTarefaArquivo> Arquivos;
  std::vector<TTarefaBanco> Bancos;
  std::vector<std::string> Ordem;
  // Called on the worker after the job is recorded and while Ativos still counts it. This lets a
  // test hold a job at a TPortao that is seen as running.
  std::function<void(const TTarefaArquivo&)> DuranteArquivo;
  std::string ErroBanco;  // when set, the database job reports it
  // Ativos counts the calls inside ExecutarArquivos at this moment. MaximoAtivos keeps the peak,
  // so a test can check that file jobs never overlapped.
  std::atomic<int> Ativos = 0, MaximoAtivos = 0;

  // The count goes up before recording and down only after the hook returns. While a hook blocks,
  // Ativos therefore shows the job as active.
  void ExecutarArquivos(const TTarefaArquivo& T) override {
    const int ativos = ++Ativos;
    if (ativos > MaximoAtivos) MaximoAtivos = ativos;
    {
      std::lock_guard trava(FMutex);
      Arquivos.push_back(T);
      Ordem.push_back(T.NomeTarefa);
    }
    if (DuranteArquivo) DuranteArquivo(T);
    --Ativos;
  }
  // Records on the calling thread, inside the scheduling pass. With ErroBanco set, it reports
  // through the callback at once. The message joins identification, backup name and error with " /
  // ", e.g. "{B} / ERP / <error>".
  void IniciarBanco(const TTarefaBanco& T, TvmOnException AOnException) override {
    {
      std::lock_guard trava(FMutex);
      Bancos.push_back(T);
      Ordem.push_back(T.NomeBackup);
    }
    if (!ErroBanco.empty())
      AOnException("TvmBackupDataBaseThread",
                   T.Identificacao + " / " + T.NomeBackup + " / " + ErroBanco);
  }

 private:
  std::mutex FMutex;
};

// 2026-12-14 is a Monday (day digit 1).
TDataHora Segunda(int AHora, int AMinuto, int ASegundo = 0) {
  return CriarDataHora(2026, 12, 14, AHora, AMinuto, ASegundo);
}

// Each test gets a fresh temporary folder holding tarefas.ini, a syslog receiver for the service's
// events, a fixed clock set to Monday 23:30, and a service built by Montar on top of them.
class AgendadorTeste : public ::testing::Test {
 protected:
  TPastaTemporaria FPasta;
  TReceptorSyslog FLog;
  // Shared by reference with the service and the state registry. Passo moves it before each pass,
  // so the scheduler only ever sees times the test chose.
  TRelogioFixo FRelogio{Segunda(23, 30)};
  // Non-owning: it points into the dispatcher FModulo owns. It is null when Montar is given
  // another dispatcher type, and it must not be used after FModulo is replaced.
  TDespachoGravado* FDespacho = nullptr;
  // Null unless Montar was called with AComEstado; Estado() dereferences it, so only those tests
  // may call it.
  std::shared_ptr<TRegistroEstado> FEstado;
  std::unique_ptr<TVelmarith_Backup> FModulo;

  // The default setup is a recorded dispatcher and no state registry.
  void SetUp() override { Montar(std::make_unique<TDespachoGravado>(), false); }

  // A new service on the same folder (the old one stops first); with
  // AComEstado, it records the tasks' state in estado.ini.
  void Montar(std::unique_ptr<TDespachoTarefas> ADespacho, bool AComEstado) {
    // The old service is destroyed first, while the state registry it was given still exists. The
    // registry is dropped afterwards.
    FModulo.reset();
    FEstado.reset();
    // The pointer is taken before the move; after std::move into the service, ADespacho is empty.
    FDespacho = dynamic_cast<TDespachoGravado*>(ADespacho.get());
    if (AComEstado)
      FEstado = std::make_shared<TRegistroEstado>(FPasta.Caminho() + "/", FRelogio, true);
    FModulo = std::make_unique<TVelmarith_Backup>(FPasta.Caminho(), FRelogio, std::move(ADespacho),
                                                  std::make_shared<TControleTarefas>(), FEstado);
  }

  void Tarefa(const std::string& ASecao, std::vector<std::pair<std::string, std::string>> AChaves) {
    // Writes the keys into the tarefas.ini the service reads on each pass.
    // HorarioMudadoParaMaisTarde writes only horario into an existing section and still expects
    // the task to run, so the other keys stay in place.
    TIniFile(FPasta / "tarefas.ini").WriteStrings(ASecao, AChaves);
  }
  // One pass; the file jobs it queued have ended when it returns.
  void Passo(TDataHora AQuando) {
    // The job is queued here and is finished once the next line returns.
    PassoSemEsperar(AQuando);
    // Waits up to 30 s for the file queue to go idle. A fatal assertion inside this helper only
    // returns from the helper, so the calling test goes on after a timeout.
    ASSERT_TRUE(FModulo->FilaArquivos().AguardarOciosa(std::chrono::seconds(30)));
  }
  // Moves the clock, then runs one scheduling pass. File jobs queued by the pass run on the
  // queue's worker and may still be running when this returns.
  void PassoSemEsperar(TDataHora AQuando) {
    FRelogio.Definir(AQuando);
    FModulo->VerificarAgendamentoBackup();
  }
  TEstadoTarefa Estado(const std::string& ASecao) const {
    // Takes a snapshot, so the returned task state is a copy that later passes do not change. An
    // unknown section gives a default TEstadoTarefa rather than a failure.
    const TEstadoServico estado = FEstado->Instantaneo();
    const TEstadoTarefa* t = estado.Tarefa(ASecao);
    return t ? *t : TEstadoTarefa{};
  }
};

TEST_F(AgendadorTeste, UmaVezPorDiaEHorario) {
  Tarefa("{A}", {{"tipo", "Arquivo"},
                 {"nome_tarefa", "DOCS"},
                 {"dia_semana", ";1,3,5"},
                 {"horario", "23:30"}});
  // Six passes at seconds 0, 10, 20, 30, 40 and 50 of 23:30. Only the first one dispatches.
  for (int s = 0; s < 60; s += 10) Passo(Segunda(23, 30, s));
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u) << "the other ticks of the minute skip it";
  // 23:31 is past the task's minute, so nothing is added.
  Passo(Segunda(23, 31));
  Passo(CriarDataHora(2026, 12, 15, 23, 30));  // Tuesday: not a day of the task
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u);
  Passo(CriarDataHora(2026, 12, 16, 23, 30));  // Wednesday
  EXPECT_EQ(FDespacho->Arquivos.size(), 2u);
}

TEST_F(AgendadorTeste, HorarioMudadoParaMaisTardeRodaDeNovoNoMesmoDia) {
  Tarefa("{A}", {{"tipo", "Arquivo"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  Passo(Segunda(23, 30));
  // The new time, 23:45, is another time on the same day, so the task is due again. The pass at
  // 23:45:30 in that minute is skipped, which gives two runs in all.
  Tarefa("{A}", {{"horario", "23:45"}});
  Passo(Segunda(23, 45));
  Passo(Segunda(23, 45, 30));
  EXPECT_EQ(FDespacho->Arquivos.size(), 2u);
}

TEST_F(AgendadorTeste, RelogioAtrasadoAlemDaMeiaNoiteRodaDeNovo) {
  Tarefa("{A}", {{"tipo", "Arquivo"}, {"dia_semana", ";0,1,2,3,4,5,6"}, {"horario", "23:30"}});
  Passo(CriarDataHora(2026, 12, 15, 23, 30));
  // Monday 23:30 after Tuesday 23:30 is another day and time pair, so the task runs again instead
  // of being taken as already done.
  Passo(Segunda(23, 30));  // the clock went back one day
  EXPECT_EQ(FDespacho->Arquivos.size(), 2u);
}

TEST_F(AgendadorTeste, DiasEHorariosQueNuncaCasam) {
  struct Caso {
    const char* dias;
    const char* horario;  // nullptr: key absent
    TDataHora quando;
    bool roda;
  };
  // Traced: empty or missing dia_semana never runs. "8:30" and "08:30:00" do not match 08:30. A
  // missing horario runs at 00:00. "135" without the leading ";" still matches Monday. ";0" leaves
  // Monday out. 23:31 is not the task's minute.
  const Caso casos[] = {
      {"", "23:30", Segunda(23, 30), false},   {nullptr, "23:30", Segunda(23, 30), false},
      {";1", "8:30", Segunda(8, 30), false},   {";1", "08:30:00", Segunda(8, 30), false},
      {";1", nullptr, Segunda(0, 0), true},    {"135", "23:30", Segunda(23, 30), true},
      {";0", "23:30", Segunda(23, 30), false}, {";1", "23:30", Segunda(23, 31), false},
  };
  int i = 0;
  for (const auto& caso : casos) {
    // Each case uses its own section, and only dispatches with that Identificador are counted. A
    // case therefore cannot pass because of another section's run.
    const std::string secao = "{C" + std::to_string(i++) + "}";
    std::vector<std::pair<std::string, std::string>> chaves{{"tipo", "Arquivo"},
                                                            {"nome_tarefa", secao}};
    if (caso.dias) chaves.emplace_back("dia_semana", caso.dias);
    if (caso.horario) chaves.emplace_back("horario", caso.horario);
    Tarefa(secao, chaves);
    FDespacho->Arquivos.clear();
    Passo(caso.quando);
    const bool rodou = std::any_of(FDespacho->Arquivos.begin(), FDespacho->Arquivos.end(),
                                   [&](const auto& T) { return T.Identificador == secao; });
    EXPECT_EQ(rodou, caso.roda) << (caso.dias ? caso.dias : "(no dia_semana)") << " "
                                << (caso.horario ? caso.horario : "(no horario)");
    // The section is erased so the next case's pass sees only its own section.
    TIniFile(FPasta / "tarefas.ini").EraseSection(secao);
  }
}

TEST_F(AgendadorTeste, ValoresLidosComSeusPadroes) {
  Tarefa("{A}", {{"tipo", "Arquivo"},
                 {"nome_tarefa", "DOCS"},
                 {"dia_semana", ";1"},
                 {"horario", "23:30"},
                 {"origem", "/a|/b c"},
                 {"destino", "/copias"},
                 {"compactar", "sim"},
                 {"compactar_senha", TvmUtil::EncodeString("zíper")},
                 {"eventos_pre_backup", "EXEC,/x"},
                 {"verificar_conteudo", "Sim"},
                 {"tipo_execucao", "Diferencial"},
                 {"completa_a_cada", "4"},
                 {"completa_dias", ";0,6"},
                 {"reter_semanais", "4"}});
  Tarefa("{B}", {{"tipo", "Banco de dados"},
                 {"nome_tarefa", "ERP"},
                 {"dia_semana", ";1"},
                 {"horario", "23:30"},
                 {"senha", TvmUtil::EncodeString("segredo")},
                 {"porta", "abc"},
                 {"compactar", "Sim"},
                 {"utilizar_marca_tempo", "Não"},
                 {"manter", "3"},
                 {"servidor", "db"},
                 {"banco", "erp"},
                 {"compactar_criptografia", "AES-256"},
                 {"reter_diarias", "7"},
                 {"reter_mensais", "12"},
                 {"reter_anuais", "x"}});
  Passo(Segunda(23, 30));
  ASSERT_EQ(FDespacho->Arquivos.size(), 1u);
  const auto& a = FDespacho->Arquivos[0];
  EXPECT_EQ(a.Identificador, "{A}");
  EXPECT_EQ(a.Origens, "/a|/b c");
  // Reading is case-sensitive: the database task's "Sim" gives true, while this "sim" gives false.
  EXPECT_FALSE(a.Compactar) << "\"sim\" in lower case is no";
  EXPECT_EQ(a.Senha.Senha, "zíper");
  EXPECT_EQ(a.Senha.Criptografia, TCriptografiaZip::Tradicional)
      << "a missing key reads traditional";
  // With no "manter" key the copy count is 0.
  EXPECT_EQ(a.ManterNumeroCopias, 0);
  // The slots follow the keys: reter_diarias, reter_semanais, reter_mensais, reter_anuais. Here
  // only semanais=4 is set. In {B}, 7 goes first, 12 third, and the non-numeric "x" gives 0.
  EXPECT_EQ(a.Retencao, (TRetencaoIdade{0, 4, 0, 0}));
  EXPECT_TRUE(a.UtilizarMarcaTempo) << "a missing key reads Sim";
  EXPECT_EQ(a.EventosPreBackup, "EXEC,/x");
  EXPECT_TRUE(a.VerificarConteudo);
  EXPECT_EQ(a.Execucao.Tipo, TTipoExecucao::Diferencial);
  EXPECT_EQ(a.Execucao.CompletaACada, 4);
  // ";0,6" sets slots 0 and 6 only. Slot 0 is the digit that ";0" uses, which leaves Monday out in
  // the table test.
  EXPECT_EQ(a.Execucao.CompletaDias, (TDiasSemana{true, false, false, false, false, false, true}));
  ASSERT_EQ(FDespacho->Bancos.size(), 1u);
  const auto& b = FDespacho->Bancos[0];
  // The password is written encoded by TvmUtil::EncodeString and comes back decoded in the job.
  EXPECT_EQ(b.Password, "segredo");
  // A non-numeric port falls back to 3306.
  EXPECT_EQ(b.Port, 3306);
  EXPECT_TRUE(b.Compactar);
  EXPECT_EQ(b.Senha.Criptografia, TCriptografiaZip::Aes256);
  EXPECT_FALSE(b.UtilizarMarcaTempo);
  EXPECT_EQ(b.ManterNumeroCopias, 3);
  EXPECT_EQ(b.Retencao, (TRetencaoIdade{7, 0, 12, 0}));
  EXPECT_EQ(b.Server, "db");
  EXPECT_EQ(b.DataBase, "erp");
}

TEST_F(AgendadorTeste, TipoDesconhecidoRelatadoUmaVezEEncerraOPasso) {
  Tarefa("{A}", {{"tipo", "Backup"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  Tarefa(
      "{B}",
      {{"tipo", "Arquivo"}, {"nome_tarefa", "DEPOIS"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  // {A} is read before {B}; its unknown type ends the pass, so {B} waits.
  Passo(Segunda(23, 30, 0));
  EXPECT_TRUE(FDespacho->Arquivos.empty())
      << "the sections after the failing one wait for the next tick";
  auto eventos = FLog.ReceberTodos();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Fonte, "Velmarith_Backup");
  // Syslog encodes priority as facility times 8 plus severity, so this expects facility 3 and
  // severity 3.
  EXPECT_EQ(eventos[0].Prioridade, 3 * 8 + 3);
  EXPECT_EQ(eventos[0].Tipo, 1);
  EXPECT_EQ(eventos[0].Id, 1);
  EXPECT_EQ(eventos[0].Categoria, 0);
  EXPECT_EQ(eventos[0].Mensagem, "TVelmarith_Backup - Tipo de tarefa desconhecido");
  // One second later {A} is not reported again for this day and time. The pass gets past it, and
  // {B}, still inside its minute, runs.
  Passo(Segunda(23, 30, 1));
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u);
  EXPECT_TRUE(FLog.ReceberTodos().empty()) << "reported once per day and time";
}

TEST_F(AgendadorTeste, TipoVazioTambemEDesconhecido) {
  // With no tipo key at all, the task takes the same unknown-type path.
  Tarefa("{A}", {{"dia_semana", ";1"}, {"horario", "23:30"}});
  Passo(Segunda(23, 30));
  auto evento = FLog.Receber();
  ASSERT_TRUE(evento);
  EXPECT_EQ(evento->Mensagem, "TVelmarith_Backup - Tipo de tarefa desconhecido");
}

// The log and the mail name the task in the text; the state, which names
// it already, keeps the job's error alone (shown once, not twice, by
// /ESTADO and the manager).
TEST_F(AgendadorTeste, FalhaDoJobDeBancoChegaAoLog) {
  // Rebuilt with a state registry so that Estado() can be read.
  Montar(std::make_unique<TDespachoGravado>(), true);
  FDespacho->ErroBanco = "Access denied for user 'root'@'localhost'";
  Tarefa("{B}", {{"tipo", "Banco de dados"},
                 {"nome_tarefa", "ERP"},
                 {"dia_semana", ";1"},
                 {"horario", "23:30"}});
  // The database job reports its error inside the pass, through the callback given to
  // IniciarBanco.
  Passo(Segunda(23, 30));
  auto evento = FLog.Receber();
  ASSERT_TRUE(evento);
  EXPECT_EQ(evento->Mensagem,
            "TvmBackupDataBaseThread - {B} / ERP / Access denied for user 'root'@'localhost'");
  // The state holds the job's error text alone, without the "{B} / ERP / " prefix the log carries.
  EXPECT_EQ(Estado("{B}").Resultado, RESULTADO_FALHA);
  EXPECT_EQ(Estado("{B}").Erro, "Access denied for user 'root'@'localhost'");
}

TEST_F(AgendadorTeste, EntradaRuimNaoParaOServico) {
  std::string lixo;
  // 200000 bytes from a fixed formula, so the content is the same on every run.
  for (int i = 0; i < 200000; ++i) lixo += static_cast<char>((i * 7919) % 256);
  GravarBytes(FPasta / "tarefas.ini", lixo);
  EXPECT_NO_THROW(Passo(Segunda(23, 30)));
  // A section with no keys, and a file section with no dia_semana. Even at 00:00, where a missing
  // horario matches, neither runs, because a missing dia_semana never matches.
  GravarBytes(FPasta / "tarefas.ini", "[{A}]\r\n[{B}]\r\ntipo=Arquivo\r\n");
  EXPECT_NO_THROW(Passo(Segunda(0, 0)));
  EXPECT_TRUE(FDespacho->Arquivos.empty());
  // The last pass runs with no tarefas.ini at all.
  std::remove((FPasta / "tarefas.ini").c_str());
  EXPECT_NO_THROW(Passo(Segunda(23, 30)));
  // None of the three inputs produced an event.
  EXPECT_TRUE(FLog.ReceberTodos().empty());
}

TEST_F(AgendadorTeste, LogDeExecucoesNaoCresceAlemDeUmDia) {
  for (int i = 0; i < 50; ++i) {
    Tarefa("{T" + std::to_string(i) + "}",
           {{"tipo", "Arquivo"}, {"dia_semana", ";0,1,2,3,4,5,6"}, {"horario", "23:30"}});
  }
  Passo(Segunda(23, 30));
  // 50 tasks ran at 23:30, giving one log entry each.
  EXPECT_EQ(FModulo->TamanhoLogExecucoes(), 50u);
  // The first pass on the next day drops the previous day's entries.
  Passo(CriarDataHora(2026, 12, 15, 0, 0));
  EXPECT_EQ(FModulo->TamanhoLogExecucoes(), 0u);
  Passo(CriarDataHora(2026, 12, 15, 23, 30));
  // The second tick of the minute is skipped: 50 runs on Monday plus 50 on Tuesday make 100.
  Passo(CriarDataHora(2026, 12, 15, 23, 30, 59));
  EXPECT_EQ(FDespacho->Arquivos.size(), 100u);
}

TEST_F(AgendadorTeste, TimerDesligadoNaoExecutaPassos) {
  Tarefa("{A}", {{"tipo", "Arquivo"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  // Before ServiceStart the timer handler runs no pass.
  FModulo->TimerTimer();
  EXPECT_TRUE(FDespacho->Arquivos.empty());
  bool ok = false;
  // The ok flag is passed but not checked here.
  FModulo->ServiceStart(ok);
  FModulo->TimerTimer();
  // Once started, the timer handler runs a pass at the clock's Monday 23:30 and queues {A}. The
  // test waits for the queue because nothing else does.
  ASSERT_TRUE(FModulo->FilaArquivos().AguardarOciosa(std::chrono::seconds(30)));
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u);
  FModulo->ServiceStop(ok);
  EXPECT_FALSE(FModulo->TimerAtivo());
}

TEST_F(AgendadorTeste, ParadaDaTempoAosJobsEDepoisPedeInterrupcao) {
  auto controle = FModulo->Controle();
  std::atomic<bool> interrompido = false;
  std::thread job([&] {
    // The registration counts this thread in EmExecucao for as long as it lives. The spin below
    // waits until the count shows it.
    TControleTarefas::TRegistro registro(controle);
    while (!controle->InterrupcaoSolicitada())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    interrompido = true;
  });
  while (controle->EmExecucao() == 0) std::this_thread::yield();
  // The job does not end within the first 200 ms. The call then asks for interruption, the job
  // sees it and ends, and the call returns true within the 5 s limit.
  EXPECT_TRUE(
      FModulo->AguardarTarefasBanco(std::chrono::milliseconds(200), std::chrono::seconds(5)));
  EXPECT_TRUE(interrompido);
  job.join();
  // With no job registered, even 1 ms limits are enough for it to return true.
  EXPECT_TRUE(
      FModulo->AguardarTarefasBanco(std::chrono::milliseconds(1), std::chrono::milliseconds(1)));
}

// The real file job, with its history in the test's folder.
class TDespachoArquivosReal final : public TDespachoTarefas {
 public:
  TDespachoArquivosReal(std::string AHistorico, const TRelogio& ARelogio)
      : FHistorico(std::move(AHistorico)), FRelogio(ARelogio) {}
  // Runs the real file backup with the test's clock and history file. Passing T.Andamento lets the
  // stage and the delay reach the state registry.
  void ExecutarArquivos(const TTarefaArquivo& T) override {
    ExecutarBackupArquivos(T.Identificador, T.NomeTarefa, T.Origens, T.Destino, T.Compactar,
                           T.Senha, T.ManterNumeroCopias, T.EventosPreBackup, T.EventosPosBackup,
                           T.UtilizarMarcaTempo, FRelogio, FHistorico, {}, {}, T.Andamento.get());
  }
  // Database jobs are ignored in this dispatcher.
  void IniciarBanco(const TTarefaBanco&, TvmOnException) override {}

 private:
  std::string FHistorico;
  // Held by reference, so the clock must outlive the dispatcher. The fixture's FRelogio does.
  const TRelogio& FRelogio;
};

// Waits until APredicado holds, or fails the test.
template <typename Predicado>
bool AguardarQue(Predicado APredicado) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!APredicado()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(AgendadorTeste, ArquivoQuePassaDoMinutoDaProximaAtrasaAProximaUmaVez) {
  const std::string historico = FPasta / "history.ini";
  // With this dispatcher, FDespacho is null; the test reads the state and the history instead.
  Montar(std::make_unique<TDespachoArquivosReal>(historico, FRelogio), true);
  fs::create_directories(FPasta / "origem");
  GravarBytes(FPasta / "origem/a.txt", "a");
  const std::string liberar = FPasta / "liberar";
  // The long task's pre-backup program runs until the test lets it end.
  const std::string evento =
      "EXEC,/bin/sh -c \"while [ ! -e " + liberar + " ]; do sleep 0.05; done\"";
  const std::vector<std::pair<std::string, std::string>> comuns = {{"tipo", "Arquivo"},
                                                                   {"dia_semana", ";1"},
                                                                   {"origem", FPasta / "origem"},
                                                                   {"destino", FPasta / "copias"},
                                                                   {"utilizar_marca_tempo", "Não"}};
  auto tarefa = [&](const std::string& ASecao,
                    std::vector<std::pair<std::string, std::string>> AChaves) {
    // The shared keys go in front of each task's own keys.
    AChaves.insert(AChaves.begin(), comuns.begin(), comuns.end());
    Tarefa(ASecao, AChaves);
  };
  tarefa("{A}", {{"nome_tarefa", "LONGA"}, {"horario", "10:00"}, {"eventos_pre_backup", evento}});
  tarefa("{B}", {{"nome_tarefa", "DEPOIS"}, {"horario", "10:01"}});

  // Does not wait: {A}'s pre-backup program keeps running until the liberar file exists.
  PassoSemEsperar(Segunda(10, 0));
  ASSERT_TRUE(AguardarQue([&] { return !Estado("{A}").Etapa.empty(); }));
  EXPECT_EQ(Estado("{A}").Etapa, "executando evento " + evento)
      << "a program that does not end is seen in the state";
  // The passes go on while the long job runs; the next task waits its turn.
  for (const auto quando : {Segunda(10, 1), Segunda(10, 1, 30), Segunda(10, 2)})
    PassoSemEsperar(quando);
  // {B}'s minute comes while {A} runs. The later passes in that minute and after it leave {B}
  // queued once, waiting.
  EXPECT_TRUE(FModulo->FilaArquivos().Aguardando("{B}"));
  const TEstadoTarefa aguardando = Estado("{B}");
  EXPECT_TRUE(aguardando.Aguardando);
  EXPECT_FALSE(aguardando.EmExecucao);
  EXPECT_EQ(aguardando.Etapa, "aguardando o fim do backup de arquivos em execução");
  // Writes the state to the folder, where MontarLinhasEstado reads it; linhas[1] is {B}'s line.
  FEstado->Gravar();
  const auto linhas = MontarLinhasEstado(FPasta.Caminho() + "/", Segunda(10, 2));
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[1].Resultado, "Aguardando");
  EXPECT_FALSE(linhas[1].Perdida) << "a task waiting its turn has not missed its run";

  // The clock is moved before the release, so {B} starts at 10:03:05. Its delay from 10:01:00 is
  // 125 s, shown as "2 min 05 s".
  FRelogio.Definir(Segunda(10, 3, 5));
  GravarBytes(liberar, "");
  ASSERT_TRUE(FModulo->FilaArquivos().AguardarOciosa(std::chrono::seconds(30)));
  // A later pass, once the queue is idle, must not start {B} a second time.
  Passo(Segunda(10, 3, 30));

  const std::string atraso = "2 min 05 s após o horário previsto (14/12/2026 10:01)";
  const TEstadoTarefa b = Estado("{B}");
  EXPECT_EQ(b.Resultado, RESULTADO_SUCESSO) << b.Erro;
  EXPECT_EQ(b.Inicio, "2026-12-14 10:03:05");
  EXPECT_EQ(b.Previsto, "2026-12-14 10:01:00");
  EXPECT_EQ(b.Atraso, 125);
  EXPECT_FALSE(b.Aguardando);
  EXPECT_TRUE(Estado("{A}").Etapa.empty());
  // {A} started at its own time, so it has no delay, and its stage is cleared once it ends.
  EXPECT_EQ(Estado("{A}").Atraso, 0);
  const TIniFile ini(historico);
  const auto entradas = ini.ReadSubSections("{B}");
  ASSERT_EQ(entradas.size(), 1u) << "the late task ran once";
  EXPECT_EQ(ini.ReadString(entradas[0], "atraso", ""), atraso);
  ASSERT_EQ(ini.ReadSubSections("{A}").size(), 1u);
  // {A}'s history entry has no atraso key, so the default "-" comes back.
  EXPECT_EQ(ini.ReadString(ini.ReadSubSections("{A}")[0], "atraso", "-"), "-");
  FEstado->Gravar();
  EXPECT_EQ(MontarLinhasEstado(FPasta.Caminho() + "/", Segunda(10, 4))[1].Atraso, atraso);

  std::vector<std::string> mensagens;
  for (const auto& e : FLog.ReceberTodos()) mensagens.push_back(e.Fonte + ": " + e.Mensagem);
  const auto contem = [&](const std::string& ATexto) {
    return std::any_of(mensagens.begin(), mensagens.end(),
                       [&](const std::string& m) { return m.find(ATexto) != std::string::npos; });
  };
  // Two separate records: the service's start notice, and the job's success event.
  EXPECT_TRUE(contem("Velmarith_Backup: Backup iniciado com atraso de " + atraso));
  EXPECT_TRUE(contem(", Atraso: " + atraso)) << "the job's success event";
}

TEST_F(AgendadorTeste, DuasTarefasDeArquivosNoMesmoMinutoUmaDepoisDaOutra) {
  // {C} has ";" with no days, so it can only run when asked for.
  for (const char* s : {"{A}", "{B}", "{C}"})
    Tarefa(s, {{"tipo", "Arquivo"},
               {"nome_tarefa", std::string(s).substr(1, 1)},
               {"dia_semana", std::string(s) == "{C}" ? ";" : ";1"},
               {"horario", "23:30"}});
  TPortao portao;
  FDespacho->DuranteArquivo = [&](const TTarefaArquivo& T) {
    // Only A is held; B and C pass straight through.
    if (T.NomeTarefa == "A") portao.Esperar();
  };
  PassoSemEsperar(Segunda(23, 30));
  ASSERT_TRUE(portao.AguardarChegada());
  // A run asked for meanwhile takes the same queue.
  SolicitarExecucao(FPasta.Caminho() + "/", "{C}", "");
  PassoSemEsperar(Segunda(23, 30, 1));
  EXPECT_TRUE(FModulo->FilaArquivos().Aguardando("{B}"));
  EXPECT_TRUE(FModulo->FilaArquivos().Aguardando("{C}"));
  // Read while A is still held at the gate.
  EXPECT_EQ(FDespacho->Ativos, 1) << "B waits while A runs";
  portao.Abrir();
  ASSERT_TRUE(FModulo->FilaArquivos().AguardarOciosa(std::chrono::seconds(30)));
  // The queue runs jobs in arrival order: the scheduled A and B, then the requested C.
  EXPECT_EQ(FDespacho->Ordem, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(FDespacho->MaximoAtivos, 1) << "two file jobs never run together";
}

TEST_F(AgendadorTeste, BancoDevidoDuranteArquivoLongoComecaNaHora) {
  Montar(std::make_unique<TDespachoGravado>(), true);
  Tarefa(
      "{A}",
      {{"tipo", "Arquivo"}, {"nome_tarefa", "NOITE"}, {"dia_semana", ";1"}, {"horario", "22:00"}});
  Tarefa("{B}", {{"tipo", "Banco de dados"},
                 {"nome_tarefa", "ERP"},
                 {"dia_semana", ";1"},
                 {"horario", "23:30"}});
  TPortao portao;
  FDespacho->DuranteArquivo = [&](const TTarefaArquivo&) { portao.Esperar(); };
  PassoSemEsperar(Segunda(22, 0));
  ASSERT_TRUE(portao.AguardarChegada());
  // The database job starts within this pass even though the file queue is busy. That gives a
  // delay of only 2 s from 23:30:00.
  PassoSemEsperar(Segunda(23, 30, 2));
  EXPECT_EQ(FDespacho->Bancos.size(), 1u) << "started in the pass, beside the file job";
  const TEstadoTarefa b = Estado("{B}");
  EXPECT_EQ(b.Inicio, "2026-12-14 23:30:02");
  EXPECT_EQ(b.Previsto, "2026-12-14 23:30:00");
  EXPECT_EQ(b.Atraso, 2);
  EXPECT_TRUE(Estado("{A}").EmExecucao);
  // Lets the held worker finish before teardown destroys the service.
  portao.Abrir();
}

TEST_F(AgendadorTeste, ServicoParadoNoHorarioRecuperaSoQuandoPedido) {
  for (const bool recuperar : {true, false}) {
    SCOPED_TRACE(recuperar ? "recuperar_perdidas=Sim" : "recuperar_perdidas=Não");
    // Each loop turn starts without the state file left by the previous turn.
    std::remove((FPasta / "estado.ini").c_str());
    Montar(std::make_unique<TDespachoGravado>(), true);
    Tarefa("{A}", {{"tipo", "Arquivo"},
                   {"nome_tarefa", "DIARIA"},
                   {"dia_semana", ";0,1,2,3,4,5,6"},
                   {"horario", "23:30"},
                   {CHAVE_RECUPERAR_PERDIDAS, recuperar ? "Sim" : "Não"}});
    bool ok = true;
    FModulo->ServiceStart(ok);
    // The pass at 23:29 lets the service learn the task before its minute, without running it.
    Passo(Segunda(23, 29));  // the service knows the task
    FModulo->ServiceStop(ok);
    // Stopped over Monday 23:30; started on Tuesday morning.
    FRelogio.Definir(CriarDataHora(2026, 12, 15, 8, 0));
    Montar(std::make_unique<TDespachoGravado>(), true);
    FModulo->ServiceStart(ok);
    Passo(CriarDataHora(2026, 12, 15, 8, 0));
    // The recovered run happens once, at the first pass after start. The passes at 08:00:30 and
    // 09:00 add nothing.
    Passo(CriarDataHora(2026, 12, 15, 8, 0, 30));
    Passo(CriarDataHora(2026, 12, 15, 9, 0));
    ASSERT_EQ(FDespacho->Arquivos.size(), recuperar ? 1u : 0u) << "once, at start";
    const TEstadoTarefa a = Estado("{A}");
    FEstado->Gravar();
    const auto linhas =
        MontarLinhasEstado(FPasta.Caminho() + "/", CriarDataHora(2026, 12, 15, 9, 1));
    ASSERT_EQ(linhas.size(), 1u);
    const std::string resumo = CorpoResumoDiario("", linhas, "15/12/2026 09:01");
    if (recuperar) {
      EXPECT_TRUE(a.Recuperada);
      EXPECT_EQ(a.Previsto, "2026-12-14 23:30:00");
      EXPECT_EQ(a.Inicio, "2026-12-15 08:00:00");
      // From Monday 23:30 to Tuesday 08:00 is 8 h 30 min.
      EXPECT_EQ(FDespacho->Arquivos[0].Andamento->Atraso,
                "8 h 30 min após o horário previsto (14/12/2026 23:30), execução perdida com o "
                "serviço parado");
      EXPECT_FALSE(linhas[0].Perdida);
      EXPECT_EQ(linhas[0].Recuperada, "14/12/2026 23:30");
      EXPECT_NE(
          resumo.find("recuperadas ao iniciá-lo:<ul><li>DIARIA: execução de 14/12/2026 23:30"),
          std::string::npos)
          << resumo;
    } else {
      EXPECT_TRUE(a.Inicio.empty());
      EXPECT_TRUE(linhas[0].Perdida);
      EXPECT_TRUE(linhas[0].Recuperada.empty());
      EXPECT_NE(resumo.find("Tarefas perdidas"), std::string::npos) << resumo;
    }
    // The day's own run still comes at its minute.
    Passo(CriarDataHora(2026, 12, 15, 23, 30));
    EXPECT_EQ(FDespacho->Arquivos.size(), recuperar ? 2u : 1u);
    EXPECT_FALSE(Estado("{A}").Recuperada);
  }
}

TEST_F(AgendadorTeste, ParadaDescartaOQueAguardaAVez) {
  Montar(std::make_unique<TDespachoGravado>(), true);
  for (const char* s : {"{A}", "{B}"})
    Tarefa(s,
           {{"tipo", "Arquivo"}, {"nome_tarefa", s}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  TPortao portao;
  FDespacho->DuranteArquivo = [&](const TTarefaArquivo& T) {
    // Here NomeTarefa is the section name itself, so "{A}" is compared.
    if (T.NomeTarefa == "{A}") portao.Esperar();
  };
  PassoSemEsperar(Segunda(23, 30));
  ASSERT_TRUE(portao.AguardarChegada());
  EXPECT_TRUE(Estado("{B}").Aguardando);
  bool ok = true;
  // Stopping drops {B}, which was waiting, from the queue and reports it; {A}, already running, is
  // left to finish.
  FModulo->ServiceStop(ok);
  EXPECT_FALSE(Estado("{B}").Aguardando);
  EXPECT_TRUE(Estado("{A}").EmExecucao) << "the running job goes on";
  portao.Abrir();
  ASSERT_TRUE(FModulo->FilaArquivos().AguardarOciosa(std::chrono::seconds(30)));
  EXPECT_EQ(FDespacho->Ordem, std::vector<std::string>{"{A}"});
  bool achou = false;
  for (const auto& e : FLog.ReceberTodos())
    achou |= e.Mensagem.starts_with("Backup de arquivos não iniciado: o serviço foi parado") &&
             e.Dados.find("secao=\"{B}\" nome=\"{B}\"") != std::string::npos;
  EXPECT_TRUE(achou);
}

}  // namespace
}  // namespace velmarith

namespace velmarith {
namespace {

TEST(RegistrarEvento, LogQueNaoLeNaoTravaOServico) {
  testes::TReceptorSyslog log;  // bound, but never read from
  // More records than the socket queue holds (10 on these machines): the
  // writer gives the extra ones up instead of waiting for ever.
  int escritos = 0;
  for (int i = 0; i < 12; ++i)
    escritos += RegistrarEvento("evento " + std::to_string(i), "", "Velmarith", 4, 0, 0);
  EXPECT_LT(escritos, 12) << "a full queue gives records up";
}

}  // namespace
}  // namespace velmarith
