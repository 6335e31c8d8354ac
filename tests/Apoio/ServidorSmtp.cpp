/*
 * Starts a Python SMTP server as a child process, using certificates made with the openssl command
 * line. It waits for the child to print READY on a pipe, and only then points VELMARITH_ETC at a
 * folder holding email.ini. Received mail is read from numbered files the server writes into the
 * caixa folder. The destructor clears the variable and ends the child with SIGTERM.
 */
#include "ServidorSmtp.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "PortaLivre.h"

extern char** environ;

namespace velmarith::testes {
namespace {

void Comando(const std::string& ALinha) {
  // Runs through the shell with output discarded, so a failure reports only the command line.
  if (std::system((ALinha + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + ALinha);
  }
}

// Two self-signed CAs are made. The first signs the localhost certificate; the other signs nothing
// and is a CA the server's certificate does not chain to.
void CriarCertificados(const TPastaTemporaria& P) {
  const std::string d = P.Caminho();
  Comando("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=VelmarithTesteCA -keyout " +
          d + "ca.key -out " + d + "ca.pem");
  Comando("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=OutraCA -keyout " + d +
          "outra-ca.key -out " + d + "outra-ca.pem");
  Comando("openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout " + d +
          "servidor.key -out " + d + "servidor.csr");
  testes::GravarBytes(d + "san.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  Comando("openssl x509 -req -in " + d + "servidor.csr -CA " + d + "ca.pem -CAkey " + d +
          "ca.key -CAcreateserial -days 30 -extfile " + d + "san.ext -out " + d + "servidor.pem");
}

}  // namespace

// FPastaEtc is built from FPasta, which is declared first among the members and so is already set.
TServidorSmtp::TServidorSmtp() : FPastaEtc(FPasta / "etc/"), FPorta(PortaLivre()) {
  CriarCertificados(FPasta);
  std::filesystem::create_directories(FPastaEtc);
  std::filesystem::create_directories(FPasta / "caixa");
  ConfigurarConta(SENHA);

  int saida[2];
  if (::pipe(saida) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // The child's stdout becomes the pipe's write end, and its copy of the read end is closed.
  posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
  posix_spawn_file_actions_addclose(&acoes, saida[0]);
  const std::string script = std::string(VELMARITH_TESTES_SCRIPTS) + "/servidor_smtp.py";
  const std::vector<std::string> argumentos = {"/usr/bin/python3",
                                               script,
                                               "--port",
                                               std::to_string(FPorta),
                                               "--cert",
                                               FPasta / "servidor.pem",
                                               "--key",
                                               FPasta / "servidor.key",
                                               "--out",
                                               FPasta / "caixa",
                                               "--user",
                                               REMETENTE,
                                               "--password",
                                               SENHA};
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int erro = ::posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(saida[1]);
  if (erro != 0) throw std::runtime_error("cannot start the SMTP server");
  FPid = pid;
  FILE* leitura = ::fdopen(saida[0], "r");
  char linha[256] = "";
  const bool pronto = std::fgets(linha, sizeof linha, leitura) != nullptr &&
                      std::string(linha).starts_with("READY");
  // fclose also closes the read end of the pipe.
  std::fclose(leitura);
  if (!pronto) throw std::runtime_error("the SMTP server did not start");
  ::setenv("VELMARITH_ETC", FPastaEtc.c_str(), 1);
}

TServidorSmtp::~TServidorSmtp() {
  ::unsetenv("VELMARITH_ETC");
  if (FPid > 0) {
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
}

void TServidorSmtp::ConfigurarConta(const std::string& ASenha, const std::string& ACa,
                                    const std::string& AServidor) {
  // The port is always this server's; the other values come from the arguments.
  GravarBytes(FPastaEtc + "email.ini",
              "[EMAIL]\r\nremetente=" + std::string(REMETENTE) + "\r\nservidor=" + AServidor +
                  "\r\nporta=" + std::to_string(FPorta) + "\r\nsenha=" + ASenha +
                  "\r\ncertificados_ca=" + (ACa.empty() ? FPasta / "ca.pem" : ACa) + "\r\n");
  // As an installation keeps it: it holds the mail password.
  std::filesystem::permissions(FPastaEtc + "email.ini", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
}

std::vector<TMensagemRecebida> TServidorSmtp::Mensagens(size_t AMinimo, int ASegundos) const {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(ASegundos);
  for (;;) {
    std::vector<TMensagemRecebida> mensagens;
    for (size_t n = 0;; ++n) {
      // Messages are the files n.eml, n.from and n.rcpt, counted from 0, and the scan stops at the
      // first missing .eml. All files are reread every 50 ms until at least AMinimo are there or
      // the time is up; with AMinimo 0 the first scan is returned.
      const std::string base = FPasta / ("caixa/" + std::to_string(n));
      if (!std::filesystem::exists(base + ".eml")) break;
      TMensagemRecebida m;
      m.Remetente = LerBytes(base + ".from");
      std::istringstream linhas(LerBytes(base + ".rcpt"));
      for (std::string l; std::getline(linhas, l);) m.Destinatarios.push_back(l);
      m.Dados = LerBytes(base + ".eml");
      mensagens.push_back(std::move(m));
    }
    if (mensagens.size() >= AMinimo || std::chrono::steady_clock::now() > limite) return mensagens;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace velmarith::testes
