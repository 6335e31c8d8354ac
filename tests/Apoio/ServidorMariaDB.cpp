/*
 * Runs one private mariadbd per test program behind a function-local singleton.
 * TServidorMariaDB::Iniciar creates a TServidor under a mutex, and every other static call goes
 * through Ativo, which starts it on first use. TServidor installs a data folder, forks the server
 * and polls the socket until root can log in, then creates the test account. Executar and
 * Consultar share that single root connection under FMutex. Teardown asks for SHUTDOWN, kills the
 * server after 30 seconds and removes the folder; leftovers of dead test programs are swept before
 * each start.
 */
#include "ServidorMariaDB.h"

#include <fcntl.h>
#include <mysql.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "PortaLivre.h"

namespace velmarith::testes {

namespace {

namespace fs = std::filesystem;

const char* const USUARIO = "velmarith_teste";
const char* const SENHA = "S3nha-do-Teste";

// A missing or unreadable file yields an empty string.
std::string LerTexto(const fs::path& ACaminho) {
  std::ifstream entrada(ACaminho);
  std::stringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

// Runs a program with its output in ALog; the child is killed when the test
// program dies. Returns the pid.
pid_t Iniciar(const std::vector<std::string>& AArgumentos, const fs::path& ALog) {
  // Everything the child needs is ready before fork: between fork and exec
  // only async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // O_CLOEXEC closes this descriptor at exec, but the copies dup2 makes on 1 and 2 stay open. If
  // open fails, the child keeps the parent's output.
  int log = ::open(ALog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_t pai = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent pid is read before fork. If the parent died before prctl ran, the death signal
    // would never arrive, so the child quits instead.
    if (::getppid() != pai) ::_exit(127);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (log >= 0) ::close(log);
  return pid;
}

// Folders of servers whose test program was killed before it could remove
// them: the server named in the pid file is gone, or there never was one
// and the folder is old. Live servers of other test programs are left alone.
void RemoverRestos() {
  std::error_code erro;
  for (const auto& e : fs::directory_iterator("/tmp", erro)) {
    if (!e.path().filename().string().starts_with("velmarith-mariadb-")) continue;
    std::string pid = LerTexto(e.path() / "pid");
    // With no pid file, a folder counts as dead once it is over an hour old. With one, it counts
    // as dead only when kill reports ESRCH, so a server owned by another user (EPERM) is kept.
    bool morto = pid.empty() ? fs::last_write_time(e.path(), erro) <
                                   fs::file_time_type::clock::now() - std::chrono::hours(1)
                             : ::kill(std::atoi(pid.c_str()), 0) != 0 && errno == ESRCH;
    if (morto) fs::remove_all(e.path(), erro);
  }
}

class TServidor {
 public:
  TServidor() {
    RemoverRestos();
    char modelo[] = "/tmp/velmarith-mariadb-XXXXXX";
    if (!::mkdtemp(modelo)) throw std::runtime_error("mkdtemp failed");
    FPasta = modelo;
    FPorta = PortaLivre();
    Instalar();
    Subir();
    PrepararContas();
  }

  ~TServidor() {
    try {
      // Errors are swallowed so the destructor still goes on to reap the process and delete the
      // folder.
      Executar("SHUTDOWN");
    } catch (...) {
    }
    if (!Aguardar(std::chrono::seconds(30))) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FConexao) mysql_close(FConexao);
    std::error_code erro;
    fs::remove_all(FPasta, erro);
  }

  std::string Socket() const { return (FPasta / "sock").string(); }
  int Porta() const { return FPorta; }

  void Executar(const std::string& ASql) {
    std::lock_guard trava(FMutex);
    if (mysql_real_query(FConexao, ASql.data(), ASql.size()) != 0) Falhar(ASql);
    // CLIENT_MULTI_STATEMENTS can yield several result sets. Each is fetched and freed, and a
    // missing result where the statement had columns is treated as an error.
    do {
      if (MYSQL_RES* r = mysql_store_result(FConexao))
        mysql_free_result(r);
      else if (mysql_field_count(FConexao) != 0)
        Falhar(ASql);
    } while (Proximo(ASql));
  }

  std::vector<std::vector<std::string>> Consultar(const std::string& ASql) {
    std::lock_guard trava(FMutex);
    if (mysql_real_query(FConexao, ASql.data(), ASql.size()) != 0) Falhar(ASql);
    std::vector<std::vector<std::string>> linhas;
    MYSQL_RES* r = mysql_store_result(FConexao);
    // A statement without rows gives no result set, and so an empty vector.
    if (!r) return linhas;
    unsigned colunas = mysql_num_fields(r);
    while (MYSQL_ROW linha = mysql_fetch_row(r)) {
      unsigned long* tamanhos = mysql_fetch_lengths(r);
      auto& nova = linhas.emplace_back();
      for (unsigned i = 0; i < colunas; ++i)
        nova.push_back(linha[i] ? std::string(linha[i], tamanhos[i]) : "NULL");
    }
    mysql_free_result(r);
    return linhas;
  }

 private:
  // mysql_next_result returns 0 when another result follows, -1 when none does, and a positive
  // value on error.
  bool Proximo(const std::string& ASql) {
    int estado = mysql_next_result(FConexao);
    if (estado > 0) Falhar(ASql);
    return estado == 0;
  }

  [[noreturn]] void Falhar(const std::string& ASql) {
    throw std::runtime_error(std::string(mysql_error(FConexao)) + " in: " + ASql.substr(0, 300));
  }

  std::vector<std::string> Usuario() const {
    // When running as root, both mariadb programs are passed --user=root.
    if (::geteuid() == 0) return {"--user=root"};
    return {};
  }

  void Instalar() {
    std::vector<std::string> args = {"mariadb-install-db", "--no-defaults",
                                     "--datadir=" + (FPasta / "dados").string(),
                                     "--auth-root-authentication-method=normal", "--skip-test-db"};
    for (auto& u : Usuario()) args.push_back(u);
    pid_t pid = Iniciar(args, FPasta / "install.log");
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
      throw std::runtime_error("mariadb-install-db failed:\n" + LerTexto(FPasta / "install.log"));
  }

  void Subir() {
    // The server lives in /usr/sbin, which a user's PATH may lack.
    std::string programa = fs::exists("/usr/sbin/mariadbd") ? "/usr/sbin/mariadbd" : "mariadbd";
    std::vector<std::string> args = {programa,
                                     "--no-defaults",
                                     "--datadir=" + (FPasta / "dados").string(),
                                     "--socket=" + Socket(),
                                     "--port=" + std::to_string(FPorta),
                                     "--bind-address=127.0.0.1",
                                     "--skip-log-bin",
                                     "--pid-file=" + (FPasta / "pid").string(),
                                     "--log-error=" + (FPasta / "erro.log").string(),
                                     "--innodb-buffer-pool-size=128M",
                                     "--max-allowed-packet=256M",
                                     "--skip-name-resolve"};
    for (auto& u : Usuario()) args.push_back(u);
    FPid = Iniciar(args, FPasta / "saida.log");
    // Tries for up to 90 seconds, every 100 ms, and stops early with the error log once the child
    // has exited.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < limite) {
      if (Aguardar(std::chrono::milliseconds(0)))
        throw std::runtime_error("mariadbd ended:\n" + LerTexto(FPasta / "erro.log"));
      // A fresh handle is made each round, because the handle from a failed connect is closed.
      FConexao = mysql_init(nullptr);
      if (mysql_real_connect(FConexao, nullptr, "root", "", nullptr, 0, Socket().c_str(),
                             CLIENT_MULTI_STATEMENTS))
        return;
      mysql_close(FConexao);
      FConexao = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("mariadbd does not answer:\n" + LerTexto(FPasta / "erro.log"));
  }

  void PrepararContas() {
    // Anonymous accounts are dropped so that logins by the test account are not matched to them.
    for (auto& linha : Consultar("SELECT User, Host FROM mysql.user WHERE User = ''"))
      Executar("DROP USER ''@'" + linha[1] + "'");
    // The test account is created for both % and localhost, each with full rights and the grant
    // option.
    for (const char* host : {"%", "localhost"}) {
      std::string conta = std::string("'") + USUARIO + "'@'" + host + "'";
      Executar("CREATE USER " + conta + " IDENTIFIED BY '" + SENHA + "'");
      Executar("GRANT ALL PRIVILEGES ON *.* TO " + conta + " WITH GRANT OPTION");
    }
  }

  bool Aguardar(std::chrono::milliseconds ALimite) {
    auto limite = std::chrono::steady_clock::now() + ALimite;
    do {
      if (::waitpid(FPid, nullptr, WNOHANG) == FPid) return true;
      // A zero limit makes one non-blocking check. Otherwise it polls every 50 ms until the child
      // is reaped or the time runs out.
      if (ALimite.count() == 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < limite);
    return false;
  }

  fs::path FPasta;
  int FPorta = 0;
  pid_t FPid = -1;
  MYSQL* FConexao = nullptr;
  std::mutex FMutex;
};

std::unique_ptr<TServidor>& Servidor() {
  static std::unique_ptr<TServidor> servidor;
  return servidor;
}

TServidor& Ativo() {
  if (!Servidor()) TServidorMariaDB::Iniciar();
  return *Servidor();
}

}  // namespace

// The mutex lets many suites call this at once while only one server is made. The client library
// is initialised before the first mysql_init.
void TServidorMariaDB::Iniciar() {
  static std::mutex mutex;
  std::lock_guard trava(mutex);
  if (Servidor()) return;
  mysql_library_init(0, nullptr, nullptr);
  Servidor() = std::make_unique<TServidor>();
  // Shut down at exit, before the static objects go.
  std::atexit([] { Servidor().reset(); });
}

std::string TServidorMariaDB::Host() { return "127.0.0.1"; }
int TServidorMariaDB::Porta() { return Ativo().Porta(); }
std::string TServidorMariaDB::Usuario() { return USUARIO; }
std::string TServidorMariaDB::Senha() { return SENHA; }
std::string TServidorMariaDB::Socket() { return Ativo().Socket(); }

void TServidorMariaDB::ExecutarSQL(const std::string& ASql) { Ativo().Executar(ASql); }

std::vector<std::vector<std::string>> TServidorMariaDB::Consultar(const std::string& ASql) {
  return Ativo().Consultar(ASql);
}

std::string TServidorMariaDB::Valor(const std::string& ASql) {
  auto linhas = Consultar(ASql);
  // An empty first row is treated the same as no rows.
  return linhas.empty() || linhas[0].empty() ? "" : linhas[0][0];
}

}  // namespace velmarith::testes
