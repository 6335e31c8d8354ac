// The real service program in an install folder of its own: a due task at
// its minute under faketime, failures to the log socket and by mail, the
// stop request, and registration as a system service.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/ServidorSmtp.h"
#include "Comum/IniFile.h"
#include "Plataforma/PosseDaPasta.h"

// Default environment for Iniciar, so children inherit the test's own.
extern char** environ;

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

// Starts a program (argv, no shell) in the background.
pid_t Iniciar(const std::vector<std::string>& AArgumentos, char** AAmbiente = environ) {
  // argv points into the strings of AArgumentos, which outlive the spawn call; posix_spawnp
  // searches PATH when argv[0] has no slash.
  std::vector<char*> argv;
  for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), AAmbiente);
  return pid;
}

// The next Monday after today, at 23:29:58, for FAKETIME: after today so the
// certificates made today are valid then.
std::string ProximaSegunda() {
  // A day is added before the first check, so today never counts: run on a Monday, the result is a
  // week later.
  std::time_t t = std::time(nullptr);
  std::tm dia{};
  // tm_wday counts from Sunday as 0, so 1 is Monday.
  do {
    t += 24 * 3600;
    ::localtime_r(&t, &dia);
  } while (dia.tm_wday != 1);
  char texto[32];
  // The leading @ is libfaketime's form for a start point from which the clock keeps running;
  // 23:29:58 lies two seconds before the tasks' 23:30.
  std::strftime(texto, sizeof texto, "@%Y-%m-%d 23:29:58", &dia);
  return texto;
}

// Starts the program with libfaketime preloaded (the program itself, not the
// faketime wrapper, so that signals reach it).
pid_t IniciarComRelogioFalso(const std::string& APrograma, const std::string& AInicio) {
  std::vector<std::string> ambiente;
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";  // the preload comes first
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string variavel = *v;
    // An inherited ASAN_OPTIONS is dropped here and added back once, keeping its settings, with
    // the link-order check disabled.
    if (variavel.starts_with("ASAN_OPTIONS="))
      asan = variavel + ":verify_asan_link_order=0";
    else
      ambiente.push_back(variavel);
  }
  ambiente.push_back(asan);
  ambiente.push_back("LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
  ambiente.push_back("FAKETIME=" + AInicio);
  // envp points into the strings of ambiente, which stay alive until Iniciar returns.
  std::vector<char*> envp;
  for (auto& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);
  return Iniciar({APrograma}, envp.data());
}

// Each test gets its own install folder holding a copy of the service binary, so runs never share
// INI files or locks.
class ServicoBinarioTeste : public ::testing::Test {
 protected:
  TPastaTemporaria FInstalacao;
  std::string FBinario = FInstalacao / "Servico_Copias";

  void SetUp() override { fs::copy_file(VELMARITH_BINARIO_SERVICO, FBinario); }
};

// {A} is due on Mondays at 23:30 and {B} is due at the same minute with an unknown type, so one
// pass yields one success and one failure.
TEST_F(ServicoBinarioTeste, TarefaVencidaRodaEFalhaEReportadaPorLogEEmail) {
  testes::TServidorSmtp smtp;
  testes::TReceptorSyslog log;
  TPastaTemporaria dados;
  fs::create_directories(dados / "origem/sub");
  GravarBytes(dados / "origem/sub/nota.txt", "conteúdo");
  TIniFile tarefas(FInstalacao / "tarefas.ini");
  tarefas.WriteStrings("{A}", {{"tipo", "Arquivo"},
                               {"nome_tarefa", "DOCS"},
                               {"origem", dados / "origem"},
                               {"destino", dados / "copias"},
                               {"dia_semana", ";1"},
                               {"horario", "23:30"},
                               {"compactar", "Não"},
                               {"utilizar_marca_tempo", "Não"}});
  tarefas.WriteStrings("{B}", {{"tipo", "Planilha"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  TIniFile(FInstalacao / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "LOJA"}, {"destinatarios", "ti@loja.test"}});

  const std::string inicio = ProximaSegunda();
  const pid_t servico = IniciarComRelogioFalso(FBinario, inicio);
  ASSERT_GT(servico, 0);
  std::vector<testes::TEventoRecebido> eventos;
  // Collects until both events arrive or 20 seconds pass, whichever comes first.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (eventos.size() < 2 && std::chrono::steady_clock::now() < limite) {
    if (auto e = log.Receber(std::chrono::milliseconds(500))) eventos.push_back(*e);
  }
  // The mail is taken before the service is stopped, and the exit status of that stop is checked
  // at the end.
  const auto mensagens = smtp.Mensagens(1, 10);
  ::kill(servico, SIGTERM);
  int estado = 0;
  ::waitpid(servico, &estado, 0);

  ASSERT_EQ(eventos.size(), 2u);
  // The file job runs on its own worker: its event and the pass's may come
  // in either order.
  if (eventos[0].Fonte != "Velmarith") std::swap(eventos[0], eventos[1]);
  EXPECT_EQ(eventos[0].Fonte, "Velmarith");
  EXPECT_EQ(eventos[0].Tipo, 4);
  // Rebuilds day/month/year from "@YYYY-MM-DD": offsets 9 and 6 give the two-digit day and month,
  // and offset 1 gives the four-digit year just past the @.
  const std::string data =
      inicio.substr(9, 2) + "/" + inicio.substr(6, 2) + "/" + inicio.substr(1, 4);
  EXPECT_TRUE(
      eventos[0].Mensagem.starts_with("Backup executado com sucesso, Iniciado: " + data + " 23:30"))
      << eventos[0].Mensagem;
  // With no timestamp and no compression, the tree lands under a folder named after the task and
  // keeps the source folder's name.
  EXPECT_EQ(LerBytes(dados / "copias/DOCS/origem/sub/nota.txt"), "conteúdo");
  EXPECT_EQ(eventos[1].Fonte, "Velmarith_Backup");
  EXPECT_EQ(eventos[1].Mensagem, "TVelmarith_Backup - Tipo de tarefa desconhecido");
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].Destinatarios,
            (std::vector<std::string>{testes::TServidorSmtp::REMETENTE, "ti@loja.test"}));
  // The body holds identificacao followed by the failure text.
  EXPECT_NE(mensagens[0].Dados.find("LOJA<br><br>Tipo de tarefa desconhecido"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "SIGTERM is an orderly stop";
}

// Waits until APronto holds or ASegundos pass.
template <typename Condicao>
bool Aguardar(Condicao APronto, int ASegundos = 10) {
  // A condition that already holds returns at once; otherwise it is rechecked every 50 ms until
  // the limit has passed.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(ASegundos);
  while (!APronto()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Sends SIGTERM and then waits without a timeout; a process ended by a signal instead of exiting
// yields -1.
int Parar(pid_t APid) {
  ::kill(APid, SIGTERM);
  int estado = 0;
  ::waitpid(APid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

TEST_F(ServicoBinarioTeste, SegundoServicoNaMesmaPastaRecusaIniciar) {
  testes::TReceptorSyslog log;
  const pid_t primeiro = Iniciar({FBinario});
  ASSERT_GT(primeiro, 0);
  // Waiting until the first instance holds the folder keeps the second from winning the race and
  // passing in its place.
  ASSERT_TRUE(Aguardar([&] { return plataforma::ServicoDetemPasta(FInstalacao.Caminho()); }));

  // The second instance has ended by the time its code and output are checked here.
  const auto segundo = ExecutarPrograma({FBinario});
  EXPECT_EQ(segundo.Codigo, 1);
  EXPECT_NE(segundo.Saida.find("outro serviço já está em execução para os arquivos de " +
                               FInstalacao.Caminho()),
            std::string::npos)
      << segundo.Saida;

  // Another folder is another set of INI files.
  TPastaTemporaria outra;
  // A copy in another folder starts while the first still runs, so the lock covers one folder and
  // not the machine.
  fs::copy_file(VELMARITH_BINARIO_SERVICO, outra / "Servico_Copias");
  const pid_t terceiro = Iniciar({outra / "Servico_Copias"});
  EXPECT_TRUE(Aguardar([&] { return plataforma::ServicoDetemPasta(outra.Caminho()); }));
  EXPECT_EQ(Parar(terceiro), 0);

  EXPECT_EQ(Parar(primeiro), 0);
  EXPECT_FALSE(plataforma::ServicoDetemPasta(FInstalacao.Caminho()))
      << "the lock goes with the process";
  // Once the first instance is gone, a new start in the same folder gets the lock again.
  const pid_t depois = Iniciar({FBinario});
  EXPECT_TRUE(Aguardar([&] { return plataforma::ServicoDetemPasta(FInstalacao.Caminho()); }));
  EXPECT_EQ(Parar(depois), 0);
}

TEST_F(ServicoBinarioTeste, ChaveDeInstalacaoIlegivelEUmErroNoInicio) {
  testes::TServidorSmtp smtp;
  testes::TReceptorSyslog log;
  // A file the service's account may not read; root reads any file, so a
  // folder in its place stands for it there.
  const std::string chave = smtp.PastaInstalacao() + "instalacao.ini";
  if (::geteuid() == 0) {
    fs::create_directory(chave);
  } else {
    // The key file is written with CRLF line endings, and then every permission bit is removed.
    GravarBytes(chave, "[SEGURANCA]\r\nchave=42\r\n");
    fs::permissions(chave, fs::perms::none);
  }
  TIniFile tarefas(FInstalacao / "tarefas.ini");
  // Two tasks are written, yet one event and one mail are expected below: the unreadable key is
  // reported once at start-up, not once per task or per pass.
  for (const char* secao : {"{A}", "{B}"}) {
    tarefas.WriteStrings(secao, {{"tipo", "Arquivo"},
                                 {"dia_semana", ";9"},
                                 {"horario", "23:30"},
                                 {"compactar", "Sim"},
                                 {"compactar_senha", "\xC6\xD7"}});
  }
  TIniFile(FInstalacao / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "LOJA"}, {"destinatarios", "ti@loja.test"}});

  const pid_t servico = Iniciar({FBinario});
  ASSERT_GT(servico, 0);
  const auto eventos = log.ReceberTodos(std::chrono::milliseconds(3500));  // three passes and more
  const auto mensagens = smtp.Mensagens(1, 10);
  EXPECT_EQ(Parar(servico), 0);
  fs::remove(chave);

  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Tipo, 1);
  EXPECT_NE(eventos[0].Mensagem.find("Não foi possível ler o arquivo de instalação " + chave),
            std::string::npos)
      << eventos[0].Mensagem;
  EXPECT_EQ(mensagens.size(), 1u) << "one start-up error, one mail";
  EXPECT_EQ(smtp.Mensagens(2, 1).size(), 1u);
}

TEST_F(ServicoBinarioTeste, RegistroComoScriptInit) {
  if (fs::is_directory("/run/systemd/system"))
    GTEST_SKIP() << "systemd machine: the unit form applies";
  if (::geteuid() != 0) GTEST_SKIP() << "registering a service needs root";
  if (fs::exists("/etc/init.d/Velmarith_Backup")) GTEST_SKIP() << "a real installation is present";
  // The destructor runs on every exit from the test, failed ASSERTs included, and stops and
  // removes a service the test left registered.
  struct TLimpeza {
    std::string Binario;
    ~TLimpeza() {
      if (fs::exists("/etc/init.d/Velmarith_Backup")) {
        ExecutarPrograma({"/etc/init.d/Velmarith_Backup", "stop"});
        ExecutarPrograma({Binario, "/UNINSTALL", "/SILENT"});
      }
    }
  } limpeza{FBinario};

  auto instalado = ExecutarPrograma({FBinario, "-Install"});
  ASSERT_EQ(instalado.Codigo, 0) << instalado.Saida;
  EXPECT_EQ(instalado.Saida, "Service installed successfully\n");
  const std::string script = LerBytes("/etc/init.d/Velmarith_Backup");
  EXPECT_NE(script.find("# Short-Description: Velmarith - Backup"), std::string::npos);
  // The script must run the binary from the install folder it was registered from.
  EXPECT_NE(script.find("DAEMON='" + FBinario + "'"), std::string::npos);
  bool link = false;
  // A link in /etc/rc2.d whose name ends in the script name shows the service is enabled for
  // runlevel 2.
  for (const auto& e : fs::directory_iterator("/etc/rc2.d"))
    link |= e.path().filename().string().ends_with("Velmarith_Backup");
  EXPECT_TRUE(link) << "automatic start in the default runlevels";

  // 3 is the LSB init-script status for a program that is not running; these checks come before
  // the start and after the stop.
  EXPECT_EQ(ExecutarPrograma({"/etc/init.d/Velmarith_Backup", "status"}).Codigo, 3);
  EXPECT_EQ(ExecutarPrograma({"/etc/init.d/Velmarith_Backup", "start"}).Codigo, 0);
  // Gives the daemon time to come up before its status is asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ExecutarPrograma({"/etc/init.d/Velmarith_Backup", "status"}).Codigo, 0);
  EXPECT_EQ(ExecutarPrograma({"/etc/init.d/Velmarith_Backup", "stop"}).Codigo, 0);
  EXPECT_EQ(ExecutarPrograma({"/etc/init.d/Velmarith_Backup", "status"}).Codigo, 3);

  // /SILENT removes the registration with no output at all.
  EXPECT_EQ(ExecutarPrograma({FBinario, "/UNINSTALL", "/SILENT"}).Saida, "");
  EXPECT_FALSE(fs::exists("/etc/init.d/Velmarith_Backup"));
  // The lower-case switch is still taken as uninstall, and with nothing registered it fails with
  // code 1.
  const auto denovo = ExecutarPrograma({FBinario, "/uninstall"});
  EXPECT_EQ(denovo.Codigo, 1);
  EXPECT_TRUE(
      denovo.Saida.starts_with("Service \"Velmarith - Backup\" failed to uninstall with error: \""))
      << denovo.Saida;
}

}  // namespace
}  // namespace velmarith
