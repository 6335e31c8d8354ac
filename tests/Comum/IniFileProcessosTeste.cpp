// The INI layer under several processes: no update lost, and a writer killed
// at any moment leaves a whole file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Comum/IniFile.h"

namespace velmarith {
namespace {

using testes::TPastaTemporaria;

// Runs AEscritor in a child process; returns its pid.
template <typename Escritor>
pid_t EmOutroProcesso(Escritor AEscritor) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      AEscritor();
      ::_exit(0);
    } catch (...) {
      ::_exit(1);
    }
  }
  return pid;
}

int AguardarSaida(pid_t APid) {
  int estado = 0;
  ::waitpid(APid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

TEST(IniFileProcessos, DoisProcessosGravandoChavesDiferentesNaoPerdemNenhuma) {
  TPastaTemporaria pasta;
  const std::string arquivo = pasta / "history.ini";
  constexpr int GRAVACOES = 1500;
  auto escritor = [&](const char* APrefixo) {
    return [&arquivo, APrefixo] {
      TIniFile ini(arquivo);
      for (int i = 0; i < GRAVACOES; ++i) {
        ini.WriteString(std::string(APrefixo) + std::to_string(i % 50), "k" + std::to_string(i),
                        std::to_string(i));
      }
    };
  };
  const pid_t a = EmOutroProcesso(escritor("A"));
  const pid_t b = EmOutroProcesso(escritor("B"));
  ASSERT_EQ(AguardarSaida(a), 0);
  ASSERT_EQ(AguardarSaida(b), 0);
  const TIniFile ini(arquivo);
  for (const char* prefixo : {"A", "B"}) {
    for (int i = 0; i < GRAVACOES; ++i) {
      ASSERT_EQ(
          ini.ReadString(prefixo + std::to_string(i % 50), "k" + std::to_string(i), "perdida"),
          std::to_string(i))
          << prefixo << " key " << i;
    }
  }
}

TEST(IniFileProcessos, ProcessoMortoNoMeioDaGravacaoDeixaArquivoInteiro) {
  TPastaTemporaria pasta;
  const std::string arquivo = pasta / "tarefas.ini";
  // Every write puts the same 20 keys with one value: a torn file would show
  // a section with missing keys or mixed values.
  for (int rodada = 0; rodada < 5; ++rodada) {
    const pid_t pid = EmOutroProcesso([&] {
      TIniFile ini(arquivo);
      for (int n = 0;; ++n) {
        std::vector<std::pair<std::string, std::string>> chaves;
        for (int k = 0; k < 20; ++k)
          chaves.emplace_back("chave" + std::to_string(k), std::to_string(n));
        ini.WriteStrings("{TAREFA}", chaves);
      }
    });
    // The kill falls after the first whole write, wherever the writer is
    // then (a slow build may take longer than the pause to get there).
    while (!std::filesystem::exists(arquivo))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * rodada));
    ::kill(pid, SIGKILL);
    AguardarSaida(pid);
    const TIniFile ini(arquivo);
    const std::string primeiro = ini.ReadString("{TAREFA}", "chave0", "");
    ASSERT_FALSE(primeiro.empty());
    for (int k = 1; k < 20; ++k) {
      ASSERT_EQ(ini.ReadString("{TAREFA}", "chave" + std::to_string(k), "ausente"), primeiro);
    }
  }
}

}  // namespace
}  // namespace velmarith
