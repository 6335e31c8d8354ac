/*
 * Spawns programs with posix_spawnp, so PATH is searched and no shell splits the arguments;
 * standard input is /dev/null. ExecutarPrograma merges stdout and stderr into one pipe.
 * ExecutarProgramaSeparado sends stderr to an unlinked temporary file instead. Both read output to
 * end of file before calling waitpid. The unzip and 7zz wrappers and the name lister all build on
 * ExecutarPrograma.
 */
#include "ProgramaExterno.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

extern char** environ;

namespace velmarith::testes {

TResultadoPrograma ExecutarPrograma(const std::vector<std::string>& AArgumentos) {
  TResultadoPrograma r;
  int tubo[2];
  if (::pipe(tubo) != 0) return r;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  // Descriptors 1 and 2 both point at the pipe's write end, so the two streams interleave in the
  // order the child writes them.
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 2);
  posix_spawn_file_actions_addclose(&acoes, tubo[0]);
  std::vector<char*> argv;
  // posix_spawnp takes non-const char pointers; the strings stay owned by AArgumentos for the
  // whole call.
  for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[1]);
  // The parent's write end was closed just before this; otherwise read would never see end of file
  // while the parent itself still held a writer.
  if (erro == 0) {
    char buffer[4096];
    // read returns 0 only once every holder of the write end has closed it. EINTR retries the
    // read, and any other error stops reading with what was gathered.
    for (ssize_t n; (n = ::read(tubo[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      r.Saida.append(buffer, static_cast<size_t>(n));
    }
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    // Codigo stays -1 when the spawn failed or the child ended by a signal.
    if (WIFEXITED(estado)) r.Codigo = WEXITSTATUS(estado);
  }
  ::close(tubo[0]);
  return r;
}

namespace {

std::string LerTudo(int AFd) {
  std::string texto;
  char buffer[4096];
  for (ssize_t n; (n = ::read(AFd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    texto.append(buffer, static_cast<size_t>(n));
  }
  return texto;
}

}  // namespace

TResultadoSeparado ExecutarProgramaSeparado(const std::vector<std::string>& AArgumentos,
                                            const std::vector<std::string>& AAmbiente) {
  TResultadoSeparado r;
  // Standard error goes to a file: two pipes read one after the other could
  // fill and stall the program.
  char modelo[] = "/tmp/velmarith_erro_XXXXXX";
  const int arquivoErro = ::mkstemp(modelo);
  // The name is unlinked right after creation, so the file lives only through the descriptor and
  // disappears at its close.
  if (arquivoErro < 0) return r;
  ::unlink(modelo);
  int tubo[2];
  if (::pipe(tubo) != 0) {
    ::close(arquivoErro);
    return r;
  }
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, arquivoErro, 2);
  posix_spawn_file_actions_addclose(&acoes, tubo[0]);
  std::vector<std::string> ambiente;
  // Each inherited variable is dropped when AAmbiente holds the same name (the text before the
  // first '='), and then AAmbiente is appended. For example, PATH=/bin and HOME=/h with
  // {"HOME=/t"} give PATH=/bin and HOME=/t.
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string variavel = *v;
    const std::string nome = variavel.substr(0, variavel.find('='));
    bool trocada = false;
    for (const auto& nova : AAmbiente) trocada |= nova.substr(0, nova.find('=')) == nome;
    if (!trocada) ambiente.push_back(variavel);
  }
  ambiente.insert(ambiente.end(), AAmbiente.begin(), AAmbiente.end());
  std::vector<char*> envp;
  // These pointers stay valid only while ambiente is neither resized nor destroyed, which holds
  // until the spawn returns.
  for (auto& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[1]);
  if (erro == 0) {
    r.Saida = LerTudo(tubo[0]);
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(estado)) r.Codigo = WEXITSTATUS(estado);
    ::lseek(arquivoErro, 0, SEEK_SET);
    r.Erro = LerTudo(arquivoErro);
  }
  ::close(tubo[0]);
  ::close(arquivoErro);
  return r;
}

TResultadoPrograma ExtrairComUnzip(const std::string& AZip, const std::string& ASenha,
                                   const std::string& ADestino) {
  // Without -P unzip would ask on the terminal; a wrong one is refused.
  return ExecutarPrograma({"unzip", "-o", "-P", ASenha, AZip, "-d", ADestino});
}

TResultadoPrograma ExtrairCom7z(const std::string& AZip, const std::string& ASenha,
                                const std::string& ADestino) {
  // 7zz takes the password and the output folder glued to their switches; -y answers yes to every
  // prompt.
  return ExecutarPrograma({"7zz", "x", "-y", "-p" + ASenha, "-o" + ADestino, AZip});
}

std::vector<std::string> ListarNomesZip(const std::string& AZip) {
  auto r = ExecutarPrograma({"unzip", "-Z1", AZip});
  std::vector<std::string> nomes;
  // Any nonzero exit yields an empty list.
  if (r.Codigo != 0) return nomes;  // also "Empty zipfile."
  std::istringstream linhas(r.Saida);
  // Lines are split on newline and empty ones are skipped.
  for (std::string linha; std::getline(linhas, linha);)
    if (!linha.empty()) nomes.push_back(linha);
  return nomes;
}

}  // namespace velmarith::testes
