// A run cancelled on request: while the rows are read, while the dump is
// packed, and through the job's thread. Each leaves nothing under a final or
// partial name, an empty work folder, no history entry, and ends with
// ETarefaCancelada rather than a failure.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "Apoio/Espera.h"
#include "Apoio/ServidorMariaDB.h"
#include "ApoioBackup.h"
#include "BancoDados/untBackupDataBaseThread.h"

namespace velmarith::testes {
namespace {

namespace fs = std::filesystem;

class Cancelamento : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
    CriarBancoFixture("cancelar", 400000);
  }

  TExecucao Execucao() {
    TExecucao e;
    e.Banco = "cancelar";
    e.Destino = FPasta / "destino";
    e.Historico = FPasta / "history.ini";
    e.Cancelamento = std::make_shared<TCancelamento>();
    return e;
  }

  TPastaTemporaria FPasta;
};

bool LendoGrande() {
  return !TServidorMariaDB::Valor(
              "SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID()"
              " AND INFO LIKE 'SELECT `id`,`texto` FROM `grande`%'")
              .empty();
}

// The archive being written in the work folder (its temporary name).
bool CompactandoEm(const std::string& APasta) {
  for (const auto& nome : Entradas(APasta))
    if (nome.find(".zip.") != std::string::npos) return true;
  return false;
}

TEST_F(Cancelamento, DuranteODumpEDuranteACompactacaoNadaFica) {
  struct {
    const char* Caso;
    bool Compactar;
    std::function<bool(const TExecucao&)> Momento;
  } casos[] = {
      {"lendo as linhas", false, [](const TExecucao&) { return LendoGrande(); }},
      {"compactando", true,
       [](const TExecucao& e) { return CompactandoEm(PastaTrabalho(e.Identificador)); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    TExecucao e = Execucao();
    e.Compactar = caso.Compactar;
    e.SenhaZip = caso.Compactar ? "segredo" : "";
    auto job = std::async(std::launch::async, [&] { return Executar(e); });
    ASSERT_TRUE(AguardarCondicao([&] { return caso.Momento(e); }, std::chrono::seconds(60)));
    e.Cancelamento->Cancelar();
    EXPECT_EQ(job.get(), MENSAGEM_TAREFA_CANCELADA);
    EXPECT_EQ(Entradas(e.Destino), std::vector<std::string>{});
    EXPECT_EQ(Entradas(PastaTrabalho(e.Identificador)), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(e.Historico));
  }
}

TEST_F(Cancelamento, AntesDeIniciarNadaEFeito) {
  TExecucao e = Execucao();
  e.Cancelamento->Cancelar();
  EXPECT_EQ(Executar(e), MENSAGEM_TAREFA_CANCELADA);
  EXPECT_FALSE(fs::exists(e.Destino));
  EXPECT_FALSE(fs::exists(e.Historico));
}

// The thread tells a cancelled run apart: its own handler, never the
// failure's (which logs and mails it).
TEST_F(Cancelamento, ThreadChamaOManipuladorDeCancelamento) {
  std::promise<std::string> fim;
  auto cancelamento = std::make_shared<TCancelamento>();
  auto controle = std::make_shared<TControleTarefas>();
  auto* thread = TvmBackupDataBaseThread::Create(
      "{C}", "VENDAS LOJA", TServidorMariaDB::Host(), TServidorMariaDB::Usuario(),
      TServidorMariaDB::Senha(), "cancelar", TServidorMariaDB::Porta(), FPasta / "thread", false,
      TSenhaZip(), 0, true);
  thread->Controle = controle;
  thread->Cancelamento = cancelamento;
  thread->OnException = [&](auto&, auto& t) { fim.set_value("falha: " + t); };
  thread->OnDepoisExecutar = [&](auto&, auto&) { fim.set_value("sucesso"); };
  thread->OnCancelada = [&] { fim.set_value("cancelada"); };
  thread->Start();
  ASSERT_TRUE(AguardarCondicao(LendoGrande, std::chrono::seconds(60)));
  cancelamento->Cancelar();
  auto resultado = fim.get_future();
  ASSERT_EQ(resultado.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(resultado.get(), "cancelada");
  EXPECT_TRUE(controle->AguardarTermino(std::chrono::seconds(10)));
  EXPECT_EQ(Entradas(FPasta / "thread"), std::vector<std::string>{});
  EXPECT_EQ(Entradas(PastaTrabalho("{C}")), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmarith::testes
