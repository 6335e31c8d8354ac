// Failures: each one reaches the caller with its message and leaves nothing
// at the destination and no history entry.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "Apoio/ServidorMariaDB.h"
#include "ApoioBackup.h"
#include "BancoDados/untBackupDataBaseThread.h"

namespace velmarith::testes {
namespace {

namespace fs = std::filesystem;

class Falhas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
    CriarBancoFixture("falhas", 10);
    CriarBancoFixture("enorme", 400000);
  }

  TExecucao Execucao() {
    TExecucao e;
    e.Banco = "falhas";
    e.Destino = FPasta / "destino";
    e.Historico = FPasta / "history.ini";
    return e;
  }

  void NadaFicou(const TExecucao& AExecucao) {
    EXPECT_EQ(Entradas(AExecucao.Destino), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(AExecucao.Historico));
  }

  // Waits until the job's connection is reading the rows of table
  // "grande", then runs AAcao with its connection id.
  static void QuandoLendoGrande(const std::function<void(const std::string&)>& AAcao) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limite) {
      std::string id = TServidorMariaDB::Valor(
          "SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID()"
          " AND INFO LIKE 'SELECT `id`,`texto` FROM `grande`%'");
      if (!id.empty()) return AAcao(id);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the dump never read table grande";
  }

  // The server's side of an abandoned dump ends at once: left blocked on
  // its writes it would keep the snapshot and the table's locks (DDL on the
  // table waiting behind it) until its write timeout.
  static bool LeituraEncerrada() {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limite) {
      if (TServidorMariaDB::Valor("SELECT COUNT(*) FROM information_schema.PROCESSLIST"
                                  " WHERE INFO LIKE 'SELECT `id`,`texto` FROM `grande`%'") == "0")
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TPastaTemporaria FPasta;
};

TEST_F(Falhas, ConexaoRecusada) {
  struct {
    const char* Caso;
    std::string Servidor, Usuario, Senha, Banco;
    const char* Mensagem;
  } casos[] = {
      {"senha errada", "", "", "errada", "falhas", "Access denied for user"},
      {"usuario desconhecido", "", "ninguem", "x", "falhas", "Access denied for user 'ninguem'"},
      {"servidor desconhecido", "servidor.invalid", "", "", "falhas", "Unknown"},
      {"banco desconhecido", "", "", "", "nao_existe", "Unknown database 'nao_existe'"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    TExecucao e = Execucao();
    e.Servidor = c.Servidor;
    e.Usuario = c.Usuario;
    e.Senha = c.Senha;
    e.Banco = c.Banco;
    EXPECT_NE(Executar(e).find(c.Mensagem), std::string::npos) << Executar(e);
    NadaFicou(e);
  }
}

TEST_F(Falhas, RotinaQueAContaNaoPodeLer) {
  // The account sees the procedure but may not read its text: a backup
  // without it would restore incomplete, so the job fails.
  TServidorMariaDB::ExecutarSQL(
      "CREATE USER IF NOT EXISTS leitor@'%' IDENTIFIED BY 'leitor';"
      "GRANT SELECT, SHOW VIEW, TRIGGER, EXECUTE ON falhas.* TO leitor@'%'");
  TExecucao e = Execucao();
  e.Usuario = "leitor";
  e.Senha = "leitor";
  std::string erro = Executar(e);
  EXPECT_NE(erro, "");
  EXPECT_NE(erro.find("p_conta"), std::string::npos) << erro;
  NadaFicou(e);
}

TEST_F(Falhas, DestinoQueNaoPodeSerCriado) {
  TExecucao e = Execucao();
  GravarBytes(FPasta / "arquivo", "x");
  e.Destino = FPasta / "arquivo/sub";
  EXPECT_EQ(Executar(e), "Diretorio informado nao existe");
  EXPECT_FALSE(fs::exists(e.Historico));
  // The dump stays in the work folder for the administrator.
  EXPECT_EQ(Entradas(PastaTrabalho(e.Identificador)),
            std::vector<std::string>{"VENDAS_LOJA_falhas_20180814_233005.sql"});
}

TEST_F(Falhas, ConexaoDerrubadaNoMeioDaTabela) {
  TExecucao e = Execucao();
  e.Banco = "enorme";
  auto job = std::async(std::launch::async, [&] { return Executar(e); });
  QuandoLendoGrande([](const std::string& id) { TServidorMariaDB::ExecutarSQL("KILL " + id); });
  std::string erro = job.get();
  EXPECT_NE(erro, "");
  NadaFicou(e);
  EXPECT_TRUE(LeituraEncerrada());
  // The truncated dump is not left to pass for a backup.
  EXPECT_EQ(Entradas(PastaTrabalho(e.Identificador)), std::vector<std::string>{});
}

TEST_F(Falhas, ServicoParandoInterrompeOJob) {
  for (bool antes : {true, false}) {
    SCOPED_TRACE(antes);
    TExecucao e = Execucao();
    e.Banco = "enorme";
    e.Controle = std::make_shared<TControleTarefas>();
    if (antes) e.Controle->SolicitarInterrupcao();
    auto job = std::async(std::launch::async, [&] { return Executar(e); });
    if (!antes) QuandoLendoGrande([&](const std::string&) { e.Controle->SolicitarInterrupcao(); });
    EXPECT_EQ(job.get(), MENSAGEM_INTERROMPIDO);
    NadaFicou(e);
    EXPECT_TRUE(LeituraEncerrada());
  }
}

TEST_F(Falhas, ThreadRelataFalhaESucesso) {
  struct TEventos {
    std::promise<std::string> Fim;
    void Registrar(const std::string& AClasse, const std::string& ATexto) {
      Fim.set_value(AClasse + ": " + ATexto);
    }
  };
  auto executar = [&](const std::string& ASenha, const std::string& AId) {
    TEventos eventos;
    auto controle = std::make_shared<TControleTarefas>();
    auto* thread = TvmBackupDataBaseThread::Create(
        AId, "VENDAS LOJA", TServidorMariaDB::Host(), TServidorMariaDB::Usuario(), ASenha, "falhas",
        TServidorMariaDB::Porta(), FPasta / "thread", true, "", 0, true);
    thread->Controle = controle;
    thread->OnException = [&](auto& c, auto& t) { eventos.Registrar(c, t); };
    thread->OnDepoisExecutar = [&](auto& c, auto& t) { eventos.Registrar(c, t); };
    thread->Start();
    auto fim = eventos.Fim.get_future();
    EXPECT_EQ(fim.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(controle->AguardarTermino(std::chrono::seconds(10)));
    return fim.get();
  };
  EXPECT_TRUE(
      executar("errada", "{ID}")
          .starts_with("TvmBackupDataBaseThread: {ID} / VENDAS LOJA / Access denied for user"));
  EXPECT_EQ(executar(TServidorMariaDB::Senha(), ""),
            "TvmBackupDataBaseThread: Fim da execução do processo");
  EXPECT_EQ(Entradas(FPasta / "thread").size(), 1u);
}

TEST_F(Falhas, MortoNoMeioDoDumpAProximaExecucaoNaoDeixaSobras) {
  // The job of a service killed (SIGKILL) while dumping leaves its partial
  // dump in the work folder; the next run removes it and leaves only its own
  // copy, with nothing in the work folder once delivered.
  TExecucao e = Execucao();
  e.Banco = "enorme";
  const pid_t filho = ::fork();
  if (filho == 0) {
    Executar(e);
    ::_exit(0);
  }
  QuandoLendoGrande([&](const std::string&) { ::kill(filho, SIGKILL); });
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  ASSERT_TRUE(WIFSIGNALED(estado));
  EXPECT_EQ(Entradas(PastaTrabalho(e.Identificador)),
            std::vector<std::string>{"VENDAS_LOJA_enorme_20180814_233005.sql"});
  e.Momento = CriarDataHora(2018, 8, 15, 23, 30, 5);
  ASSERT_EQ(Executar(e), "");
  EXPECT_EQ(Entradas(PastaTrabalho(e.Identificador)), std::vector<std::string>{});
  EXPECT_EQ(Entradas(e.Destino),
            std::vector<std::string>{"VENDAS_LOJA_enorme_20180815_233005.sql"});
}

}  // namespace
}  // namespace velmarith::testes
