// /CANCELAR against the real program: a task run by the service and a task
// run by /EXECUTAR in a process of its own, each held in its pre-backup
// command, are cancelled from another process: the command is ended, the
// run recorded as cancelled, nothing placed, no history, the log told.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "Apoio/Espera.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ReceptorSyslog.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/ListaTexto.h"

extern char** environ;

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::AguardarCondicao;
using testes::ArquivosAbaixo;
using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::TPastaTemporaria;

// The pre-backup command the runs are held in; its argument marks it.
constexpr const char* ESPERA = "301.25";

pid_t Iniciar(const std::vector<std::string>& AArgumentos) {
  std::vector<char*> argv;
  for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return pid;
}

int AguardarSaida(pid_t APid) {
  int estado = 0;
  ::waitpid(APid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// Whether the pre-backup command of the test runs ("sleep 301.25").
bool EsperaEmExecucao() {
  std::error_code erro;
  for (const auto& e : fs::directory_iterator("/proc", erro)) {
    // A process may end between the listing and the reading.
    std::string linha;
    try {
      linha = testes::LerBytes(e.path() / "cmdline");
    } catch (const std::exception&) {
      continue;
    }
    if (linha.find(std::string("sleep\0", 6) + ESPERA) != std::string::npos) return true;
  }
  return false;
}

class CancelamentoPrograma : public ::testing::Test {
 protected:
  TPastaTemporaria FInstalacao, FDados;
  std::string FBinario = FInstalacao / "Servico_Copias";
  testes::TReceptorSyslog FLog;

  void SetUp() override {
    fs::copy_file(VELMARITH_BINARIO_SERVICO, FBinario);
    fs::create_directories(FDados / "origem");
    fs::create_directories(FDados / "tmp");
    GravarBytes(FDados / "origem/nota.txt", "conteúdo");
    ::setenv("TMPDIR", (FDados / "tmp").c_str(), 1);
    TIniFile(FInstalacao / "tarefas.ini")
        .WriteStrings("{A}", {{"tipo", "Arquivo"},
                              {"nome_tarefa", "DOCS"},
                              {"origem", FDados / "origem"},
                              {"destino", FDados / "copias"},
                              {"compactar", "Sim"},
                              {"eventos_pre_backup",
                               EscreverListaTexto({std::string("EXEC,sleep ") + ESPERA})}});
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  TEstadoTarefa Estado() const {
    const TEstadoServico estado = LerEstado(FInstalacao / ARQUIVO_ESTADO);
    const TEstadoTarefa* t = estado.Tarefa("{A}");
    return t ? *t : TEstadoTarefa{};
  }

  // Runs DOCS with /EXECUTAR, cancels it once its command runs, and checks
  // what the cancel leaves.
  void ExecutarECancelar() {
    const pid_t execucao = Iniciar({FBinario, "/EXECUTAR", "DOCS"});
    ASSERT_GT(execucao, 0);
    ASSERT_TRUE(AguardarCondicao([&] { return Estado().EmExecucao && EsperaEmExecucao(); }));
    const auto cancelar = ExecutarPrograma({FBinario, "/CANCELAR", "docs"});
    EXPECT_EQ(cancelar.Codigo, 0) << cancelar.Saida;
    EXPECT_NE(cancelar.Saida.find("DOCS: Cancelada"), std::string::npos) << cancelar.Saida;
    EXPECT_EQ(AguardarSaida(execucao), 1);
    EXPECT_FALSE(EsperaEmExecucao());
    const TEstadoTarefa t = Estado();
    EXPECT_FALSE(t.EmExecucao);
    EXPECT_EQ(t.Resultado, RESULTADO_CANCELADA);
    EXPECT_FALSE(fs::exists(FDados / "copias"));
    EXPECT_FALSE(fs::exists(FInstalacao / "history.ini"));
    EXPECT_EQ(ArquivosAbaixo(FDados / "tmp"), 0u);  // the staging folder holds nothing
    bool registrado = false;
    for (const auto& e : FLog.ReceberTodos(std::chrono::milliseconds(500))) {
      EXPECT_NE(e.Tipo, 1) << e.Mensagem;
      registrado |= e.Mensagem == "Backup cancelado a pedido";
    }
    EXPECT_TRUE(registrado);
    // Nothing runs now: said, and told apart from a cancel by the exit status.
    const auto denovo = ExecutarPrograma({FBinario, "/CANCELAR", "DOCS"});
    EXPECT_EQ(denovo.Codigo, 3) << denovo.Saida;
    EXPECT_NE(denovo.Saida.find("não está em execução"), std::string::npos) << denovo.Saida;
  }
};

TEST_F(CancelamentoPrograma, TarefaDoServicoCancelada) {
  const pid_t servico = Iniciar({FBinario});
  ASSERT_GT(servico, 0);
  ASSERT_TRUE(
      AguardarCondicao([&] { return LerEstado(FInstalacao / ARQUIVO_ESTADO).Processo != 0; }));
  ExecutarECancelar();
  ::kill(servico, SIGTERM);
  EXPECT_EQ(AguardarSaida(servico), 0);
}

TEST_F(CancelamentoPrograma, TarefaDeOutroProcessoCancelada) { ExecutarECancelar(); }

TEST_F(CancelamentoPrograma, TarefaDesconhecidaOuParada) {
  const auto desconhecida = ExecutarPrograma({FBinario, "/CANCELAR", "OUTRA"});
  EXPECT_EQ(desconhecida.Codigo, 1);
  const auto parada = ExecutarPrograma({FBinario, "/CANCELAR", "{A}"});
  EXPECT_EQ(parada.Codigo, 3) << parada.Saida;
  EXPECT_FALSE(fs::exists(FInstalacao / "cancelar.ini"));
}

}  // namespace
}  // namespace velmarith
