// Running and ending real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Comum/untUtil.h"
#include "Plataforma/Processos.h"

// Passed to `posix_spawn` so the child inherits this process's environment.
extern char** environ;

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

// Quotes group blanks into one argument, and `;`, `$`, backticks and `|` stay literal text. Inside
// quotes a doubled quote yields one quote. A backslash before a quote yields the quote, while a
// doubled backslash not before a quote stays as two backslashes. Surrounding blanks are dropped,
// and an empty line gives no arguments.
TEST(DividirLinhaComando, RegrasDaLinhaDeComando) {
  using L = std::vector<std::string>;
  struct Caso {
    const char* linha;
    L argumentos;
  };
  const Caso casos[] = {
      {"/bin/echo a b", {"/bin/echo", "a", "b"}},
      {"\"/opt/meu programa/x\" \"um arg\"", {"/opt/meu programa/x", "um arg"}},
      {"prog a;b $HOME `x` |y", {"prog", "a;b", "$HOME", "`x`", "|y"}},
      {"prog \"diz \"\"oi\"\"\"", {"prog", "diz \"oi\""}},
      {"prog a\\\"b c\\\\d", {"prog", "a\"b", "c\\\\d"}},
      {"  prog   ", {"prog"}},
      {"", {}},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(plataforma::DividirLinhaComando(caso.linha), caso.argumentos) << caso.linha;
  }
}

// A line that is exactly an existing file's path stays one argument, even with blanks, `;` and `$`
// in it.
TEST(DividirLinhaComando, LinhaQueNomeiaUmArquivoEUmSoCaminho) {
  TPastaTemporaria pasta;
  const std::string script = pasta / "com brancos e; $x.sh";
  GravarBytes(script, "#!/bin/sh\n");
  EXPECT_EQ(plataforma::DividirLinhaComando(script), std::vector<std::string>{script});
}

// The script sleeps one second, then writes its first argument into "saida" beside itself. An
// elapsed time of at least 900 ms shows that `ExecutarProcesso` waited for the child. The file's
// content shows the argument arrived unexpanded.
TEST(ExecutarProcesso, AguardaOFimSemPassarPorShell) {
  TPastaTemporaria pasta;
  const std::string script = pasta / "antes backup.sh";
  GravarBytes(script, "#!/bin/sh\nsleep 1\necho \"$1\" > \"$(dirname \"$0\")/saida\"\n");
  // `owner_all` gives mode 0700, which makes the script executable.
  fs::permissions(script, fs::perms::owner_all);
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(TvmUtil::ExecutarProcesso("\"" + script + "\" \"a;b $HOME\""));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(900));
  EXPECT_EQ(LerBytes(pasta / "saida"), "a;b $HOME\n") << "no shell expanded the argument";
  EXPECT_TRUE(TvmUtil::ExecutarProcesso(script)) << "a bare path with blanks is one program";
  // A missing program and an empty line are both expected to return false, while a program that
  // exits non-zero returns true.
  EXPECT_FALSE(TvmUtil::ExecutarProcesso(pasta / "nao_existe"));
  EXPECT_FALSE(TvmUtil::ExecutarProcesso(""));
  EXPECT_TRUE(TvmUtil::ExecutarProcesso("false")) << "the exit code is not looked at";
}

// A child running a copy of sleep under the given image name.
pid_t IniciarDorminhoco(const std::string& AExecutavel) {
  // The image path is also `argv[0]`, so the process runs under the copy's file name. "60" keeps
  // it alive long past the test.
  pid_t pid = 0;
  const char* argv[] = {AExecutavel.c_str(), "60", nullptr};
  ::posix_spawn(&pid, AExecutavel.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
  return pid;
}

// Polls up to 200 times at 10 ms, about two seconds in all. The result is true only if the child
// was reaped and had ended by a signal; a normal exit or a timeout gives false. Reaping here means
// the pid no longer names a child.
bool TerminouPorSinal(pid_t APid) {
  int estado = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(APid, &estado, WNOHANG) == APid) return WIFSIGNALED(estado);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Two exact-name children and one whose name differs only in case are started. The pid in the name
// keeps it apart from processes of other runs.
TEST(FinalizarProcesso, EncerraSoONomeExatoDaImagem) {
  TPastaTemporaria pasta;
  const std::string nome = "VelmarithDorme" + std::to_string(::getpid());
  std::string minusculo = nome;
  for (char& c : minusculo) c = static_cast<char>(std::tolower(c));
  fs::copy_file("/bin/sleep", pasta / nome);
  fs::copy_file("/bin/sleep", pasta / minusculo);
  const pid_t a = IniciarDorminhoco(pasta / nome);
  const pid_t b = IniciarDorminhoco(pasta / nome);
  const pid_t poupado = IniciarDorminhoco(pasta / minusculo);
  // After the pause, each child runs its new image, so its name is the copy's name.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // exec done

  TvmUtil::FinalizarProcesso(nome);
  EXPECT_TRUE(TerminouPorSinal(a));
  EXPECT_TRUE(TerminouPorSinal(b));
  // `WNOHANG` returns 0 while the child is still alive, which means the lowercase copy was not
  // signalled.
  EXPECT_EQ(::waitpid(poupado, nullptr, WNOHANG), 0) << "a name that differs in case is spared";
  ::kill(poupado, SIGKILL);
  ::waitpid(poupado, nullptr, 0);
  EXPECT_NO_THROW(TvmUtil::FinalizarProcesso("nenhum-processo-com-este-nome"));
  // `a` was already reaped by `TerminouPorSinal`, so ending it by pid is expected to fail.
  EXPECT_FALSE(TvmUtil::TerminateProcessByID(static_cast<uint32_t>(a)));  // reaped, gone
}

}  // namespace
}  // namespace velmarith
