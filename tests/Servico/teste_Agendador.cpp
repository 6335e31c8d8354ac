// The scheduling pass against a clock the tests set, with the jobs recorded
// instead of run, and the error reports received on a syslog socket.
#include <gtest/gtest.h>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Comum/IniFile.h"
#include "Eventos/System.Logger.h"
#include "Agenda/untMain.h"
#include "Comum/untUtil.h"

namespace velmarith {
namespace {

using testes::GravarBytes;
using testes::TPastaTemporaria;
using testes::TReceptorSyslog;

// Records what the scheduler dispatched; a file job may take "time".
class TDespachoGravado final : public TDespachoTarefas {
 public:
  // Each file job handed to the scheduler, in call order. Tests that run several cases clear it
  // before each pass so a count covers one pass only.
  std::vector<TTarefaArquivo> Arquivos;
  std::vector<TTarefaBanco> Bancos;
  // Names from both kinds of job in one list, in dispatch order. File jobs add NomeTarefa and
  // database jobs add NomeBackup, so a test can see how the two kinds were interleaved.
  std::vector<std::string> Ordem;
  // Called inside the dispatch of a file job, after it is recorded. A test uses it to move the
  // clock forward, as if the job had taken minutes.
  std::function<void(const TTarefaArquivo&)> DuranteArquivo;
  std::string ErroBanco;  // when set, the database job reports it

  // Records the job and returns at once; nothing is copied or run.
  void ExecutarArquivos(const TTarefaArquivo& T) override {
    Arquivos.push_back(T);
    Ordem.push_back(T.NomeTarefa);
    if (DuranteArquivo) DuranteArquivo(T);
  }
  // Records the job and, when ErroBanco is set, calls the error callback with the source name and
  // "identification / backup name / error". The log test expects exactly that shape, joined to the
  // source by " - ".
  void IniciarBanco(const TTarefaBanco& T, TvmOnException AOnException) override {
    Bancos.push_back(T);
    Ordem.push_back(T.NomeBackup);
    if (!ErroBanco.empty())
      AOnException("TvmBackupDataBaseThread",
                   T.Identificacao + " / " + T.NomeBackup + " / " + ErroBanco);
  }
};

// 2026-12-14 is a Monday (day digit 1).
TDataHora Segunda(int AHora, int AMinuto, int ASegundo = 0) {
  // Each test builds its instants from this Monday so the day digit in dia_semana is known: 1
  // here, 2 for the 15th, 3 for the 16th.
  return CriarDataHora(2026, 12, 14, AHora, AMinuto, ASegundo);
}

class AgendadorTeste : public ::testing::Test {
 protected:
  TPastaTemporaria FPasta;
  TReceptorSyslog FLog;
  // Starts at Monday 23:30. Passo replaces the time before each pass, so the initial value only
  // matters for the timer test, which never calls Passo.
  TRelogioFixo FRelogio{Segunda(23, 30)};
  // Points into the dispatcher owned by FModulo and is valid only while FModulo lives.
  TDespachoGravado* FDespacho = nullptr;
  std::unique_ptr<TVelmarith_Backup> FModulo;

  void SetUp() override {
    auto despacho = std::make_unique<TDespachoGravado>();
    // Taken before the move below, because after std::move the unique_ptr is empty.
    FDespacho = despacho.get();
    // The module reads tarefas.ini from the temporary folder, takes its time from FRelogio and
    // sends jobs to the recording dispatcher.
    FModulo = std::make_unique<TVelmarith_Backup>(FPasta.Caminho(), FRelogio, std::move(despacho),
                                                  std::make_shared<TControleTarefas>());
  }

  // Writes the given keys into one section of tarefas.ini. The test that changes horario writes
  // only that key and still expects a run, so it relies on the section's other keys staying.
  void Tarefa(const std::string& ASecao, std::vector<std::pair<std::string, std::string>> AChaves) {
    TIniFile(FPasta / "tarefas.ini").WriteStrings(ASecao, AChaves);
  }
  // The clock is set before the pass because the pass reads the current time from it.
  void Passo(TDataHora AQuando) {
    FRelogio.Definir(AQuando);
    FModulo->VerificarAgendamentoBackup();
  }
};

TEST_F(AgendadorTeste, UmaVezPorDiaEHorario) {
  Tarefa("{A}", {{"tipo", "Arquivo"},
                 {"nome_tarefa", "DOCS"},
                 {"dia_semana", ";1,3,5"},
                 {"horario", "23:30"}});
  // Six ticks inside the same minute, 23:30:00 to 23:30:50. Only the first should dispatch.
  for (int s = 0; s < 60; s += 10) Passo(Segunda(23, 30, s));
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u) << "the other ticks of the minute skip it";
  // 23:31 no longer matches horario, so nothing runs.
  Passo(Segunda(23, 31));
  Passo(CriarDataHora(2026, 12, 15, 23, 30));  // Tuesday: not a day of the task
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u);
  Passo(CriarDataHora(2026, 12, 16, 23, 30));  // Wednesday
  // Wednesday, day 3, is in ";1,3,5", giving a second run.
  EXPECT_EQ(FDespacho->Arquivos.size(), 2u);
}

TEST_F(AgendadorTeste, HorarioMudadoParaMaisTardeRodaDeNovoNoMesmoDia) {
  // dia_semana is a semicolon followed by comma-separated day digits, with 0 for Sunday and 1 for
  // Monday.
  Tarefa("{A}", {{"tipo", "Arquivo"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  Passo(Segunda(23, 30));
  Tarefa("{A}", {{"horario", "23:45"}});
  Passo(Segunda(23, 45));
  // After the run at the new time 23:45, another tick in that minute adds nothing, so the total
  // stays at two.
  Passo(Segunda(23, 45, 30));
  EXPECT_EQ(FDespacho->Arquivos.size(), 2u);
}

TEST_F(AgendadorTeste, RelogioAtrasadoAlemDaMeiaNoiteRodaDeNovo) {
  Tarefa("{A}", {{"tipo", "Arquivo"}, {"dia_semana", ";0,1,2,3,4,5,6"}, {"horario", "23:30"}});
  // Tuesday runs first and then Monday. A run is still dispatched after the clock goes back.
  Passo(CriarDataHora(2026, 12, 15, 23, 30));
  Passo(Segunda(23, 30));  // the clock went back one day
  EXPECT_EQ(FDespacho->Arquivos.size(), 2u);
}

TEST_F(AgendadorTeste, DuasTarefasNoMesmoMinutoAtrasDeUmaTarefaLonga) {
  Tarefa(
      "{A}",
      {{"tipo", "Arquivo"}, {"nome_tarefa", "LONGA"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  Tarefa("{B}", {{"tipo", "Banco de dados"},
                 {"nome_tarefa", "ERP"},
                 {"dia_semana", ";1"},
                 {"horario", "23:30"}});
  // The long job moves the clock to 23:40 while it runs. ERP is still dispatched because the time
  // compared was read when the pass began.
  FDespacho->DuranteArquivo = [&](const TTarefaArquivo&) { FRelogio.Definir(Segunda(23, 40)); };
  Passo(Segunda(23, 30));
  EXPECT_EQ(FDespacho->Ordem, (std::vector<std::string>{"LONGA", "ERP"}))
      << "the time text was taken when the pass began";
}

TEST_F(AgendadorTeste, DiasEHorariosQueNuncaCasam) {
  struct Caso {
    const char* dias;
    const char* horario;  // nullptr: key absent
    TDataHora quando;
    bool roda;
  };
  // A horario without a leading zero ("8:30") or with seconds never matches. A missing horario
  // matches at 00:00. "135", with no semicolon, still counts Monday. ";0" is Sunday only.
  const Caso casos[] = {
      {"", "23:30", Segunda(23, 30), false},   {nullptr, "23:30", Segunda(23, 30), false},
      {";1", "8:30", Segunda(8, 30), false},   {";1", "08:30:00", Segunda(8, 30), false},
      {";1", nullptr, Segunda(0, 0), true},    {"135", "23:30", Segunda(23, 30), true},
      {";0", "23:30", Segunda(23, 30), false}, {";1", "23:30", Segunda(23, 31), false},
  };
  int i = 0;
  for (const auto& caso : casos) {
    // A distinct section per case (C0, C1, …) lets the run be told apart by Identificador, since
    // earlier sections could match again.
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
    // Erasing the section keeps it out of later cases' passes.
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
                 {"verificar_conteudo", "Sim"}});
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
                 {"compactar_criptografia", "AES-256"}});
  Passo(Segunda(23, 30));
  ASSERT_EQ(FDespacho->Arquivos.size(), 1u);
  const auto& a = FDespacho->Arquivos[0];
  EXPECT_EQ(a.Identificador, "{A}");
  EXPECT_EQ(a.Origens, "/a|/b c");
  // Only "Sim" with a capital S turns compression on, as the database task shows.
  EXPECT_FALSE(a.Compactar) << "\"sim\" in lower case is no";
  EXPECT_EQ(a.Senha.Senha, "zíper");
  EXPECT_EQ(a.Senha.Criptografia, TCriptografiaZip::Tradicional)
      << "a missing key reads traditional";
  // With no manter key, the number of copies to keep reads 0.
  EXPECT_EQ(a.ManterNumeroCopias, 0);
  EXPECT_TRUE(a.UtilizarMarcaTempo) << "a missing key reads Sim";
  EXPECT_EQ(a.EventosPreBackup, "EXEC,/x");
  EXPECT_TRUE(a.VerificarConteudo);
  ASSERT_EQ(FDespacho->Bancos.size(), 1u);
  const auto& b = FDespacho->Bancos[0];
  EXPECT_EQ(b.Password, "segredo");
  // A porta that is not a number reads as 3306.
  EXPECT_EQ(b.Port, 3306);
  EXPECT_TRUE(b.Compactar);
  EXPECT_EQ(b.Senha.Criptografia, TCriptografiaZip::Aes256);
  EXPECT_FALSE(b.UtilizarMarcaTempo);
  EXPECT_EQ(b.ManterNumeroCopias, 3);
  EXPECT_EQ(b.Server, "db");
  EXPECT_EQ(b.DataBase, "erp");
}

// A section of unknown tipo ends the pass, so {B}, which follows it, is not dispatched in this
// tick.
TEST_F(AgendadorTeste, TipoDesconhecidoRelatadoUmaVezEEncerraOPasso) {
  Tarefa("{A}", {{"tipo", "Backup"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  Tarefa(
      "{B}",
      {{"tipo", "Arquivo"}, {"nome_tarefa", "DEPOIS"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  Passo(Segunda(23, 30, 0));
  EXPECT_TRUE(FDespacho->Arquivos.empty())
      << "the sections after the failing one wait for the next tick";
  auto eventos = FLog.ReceberTodos();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Fonte, "Velmarith_Backup");
  // Syslog priority is facility × 8 + severity: daemon (3) × 8 + error (3) = 27.
  EXPECT_EQ(eventos[0].Prioridade, 3 * 8 + 3);
  EXPECT_EQ(eventos[0].Tipo, 1);
  EXPECT_EQ(eventos[0].Id, 1);
  EXPECT_EQ(eventos[0].Categoria, 0);
  EXPECT_EQ(eventos[0].Mensagem, "TVelmarith_Backup - Tipo de tarefa desconhecido");
  // One second later {B} runs, and {A} is not reported again for the same day and time.
  Passo(Segunda(23, 30, 1));
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u);
  EXPECT_TRUE(FLog.ReceberTodos().empty()) << "reported once per day and time";
}

TEST_F(AgendadorTeste, TipoVazioTambemEDesconhecido) {
  // A section with no tipo key gets the same report as an unknown type.
  Tarefa("{A}", {{"dia_semana", ";1"}, {"horario", "23:30"}});
  Passo(Segunda(23, 30));
  auto evento = FLog.Receber();
  ASSERT_TRUE(evento);
  EXPECT_EQ(evento->Mensagem, "TVelmarith_Backup - Tipo de tarefa desconhecido");
}

TEST_F(AgendadorTeste, FalhaDoJobDeBancoChegaAoLog) {
  // The fake database job reports this text through the callback instead of running.
  FDespacho->ErroBanco = "Access denied for user 'root'@'localhost'";
  Tarefa("{B}", {{"tipo", "Banco de dados"},
                 {"nome_tarefa", "ERP"},
                 {"dia_semana", ";1"},
                 {"horario", "23:30"}});
  Passo(Segunda(23, 30));
  auto evento = FLog.Receber();
  ASSERT_TRUE(evento);
  EXPECT_EQ(evento->Mensagem,
            "TvmBackupDataBaseThread - {B} / ERP / Access denied for user 'root'@'localhost'");
}

TEST_F(AgendadorTeste, EntradaRuimNaoParaOServico) {
  std::string lixo;
  // 200000 bytes of non-text content, so the ini reader meets arbitrary data.
  for (int i = 0; i < 200000; ++i) lixo += static_cast<char>((i * 7919) % 256);
  GravarBytes(FPasta / "tarefas.ini", lixo);
  EXPECT_NO_THROW(Passo(Segunda(23, 30)));
  // {A} is empty and {B} has no dia_semana or horario. At 00:00 neither dispatches, even though a
  // missing horario matches midnight.
  GravarBytes(FPasta / "tarefas.ini", "[{A}]\r\n[{B}]\r\ntipo=Arquivo\r\n");
  EXPECT_NO_THROW(Passo(Segunda(0, 0)));
  EXPECT_TRUE(FDespacho->Arquivos.empty());
  // With no tarefas.ini at all, the pass must neither throw nor log.
  std::remove((FPasta / "tarefas.ini").c_str());
  EXPECT_NO_THROW(Passo(Segunda(23, 30)));
  EXPECT_TRUE(FLog.ReceberTodos().empty());
}

TEST_F(AgendadorTeste, LogDeExecucoesNaoCresceAlemDeUmDia) {
  for (int i = 0; i < 50; ++i) {
    Tarefa("{T" + std::to_string(i) + "}",
           {{"tipo", "Arquivo"}, {"dia_semana", ";0,1,2,3,4,5,6"}, {"horario", "23:30"}});
  }
  Passo(Segunda(23, 30));
  // The 50 runs are remembered. The pass at 00:00 on the next day drops all of them. Tuesday 23:30
  // then runs all 50 again and 23:30:59 adds none: 50 + 50 = 100.
  EXPECT_EQ(FModulo->TamanhoLogExecucoes(), 50u);
  Passo(CriarDataHora(2026, 12, 15, 0, 0));
  EXPECT_EQ(FModulo->TamanhoLogExecucoes(), 0u);
  Passo(CriarDataHora(2026, 12, 15, 23, 30));
  Passo(CriarDataHora(2026, 12, 15, 23, 30, 59));
  EXPECT_EQ(FDespacho->Arquivos.size(), 100u);
}

TEST_F(AgendadorTeste, TimerDesligadoNaoExecutaPassos) {
  Tarefa("{A}", {{"tipo", "Arquivo"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  // Before ServiceStart the timer is off and a tick does nothing. After it, the same tick
  // dispatches the Monday 23:30 task.
  FModulo->TimerTimer();
  EXPECT_TRUE(FDespacho->Arquivos.empty());
  bool ok = false;
  FModulo->ServiceStart(ok);
  FModulo->TimerTimer();
  EXPECT_EQ(FDespacho->Arquivos.size(), 1u);
  FModulo->ServiceStop(ok);
  EXPECT_FALSE(FModulo->TimerAtivo());
}

// The job ends only once interruption is requested. So a true result from the first wait, together
// with interrompido, shows the stop asked for interruption within the allowed time. The second
// call, with no job left, must also return true.
TEST_F(AgendadorTeste, ParadaDaTempoAosJobsEDepoisPedeInterrupcao) {
  auto controle = FModulo->Controle();
  std::atomic<bool> interrompido = false;
  std::thread job([&] {
    // While the registration lives, EmExecucao is nonzero; the main thread spins on that before
    // waiting.
    TControleTarefas::TRegistro registro(controle);
    while (!controle->InterrupcaoSolicitada())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    interrompido = true;
  });
  while (controle->EmExecucao() == 0) std::this_thread::yield();
  EXPECT_TRUE(
      FModulo->AguardarTarefasBanco(std::chrono::milliseconds(200), std::chrono::seconds(5)));
  EXPECT_TRUE(interrompido);
  job.join();
  EXPECT_TRUE(
      FModulo->AguardarTarefasBanco(std::chrono::milliseconds(1), std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace velmarith

namespace velmarith {
namespace {

// RegistrarEvento returns 1 for each record it delivered. Fewer than 12 shows the writer dropped
// records instead of blocking on a full queue.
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
