/*
 * Gives each remote-storage test server a temporary folder, a free loopback port and a child
 * process. Each constructor writes keys, certificates and a config for that port, then calls
 * TServidorRemoto::Iniciar. Iniciar spawns the program in a process group of its own, sends its
 * output to servidor.log, and waits until the port accepts. Parar kills the child, every
 * descendant found through /proc and the whole group, then reaps it. Destino tells the code under
 * test how to reach a server; Arquivos and Conteudo read back what was written, through the
 * server's own folder or, for S3, through curl.
 */
#include "ServidoresRemotos.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "PortaLivre.h"
#include "ProgramaExterno.h"

extern char** environ;

namespace velmarith::testes {
namespace fs = std::filesystem;

namespace {

// Throws with the program's output when it exits with a nonzero code.
void Comando(const std::vector<std::string>& AArgumentos) {
  const auto resultado = ExecutarPrograma(AArgumentos);
  if (resultado.Codigo != 0)
    throw std::runtime_error("failed: " + AArgumentos[0] + ": " + resultado.Saida);
}

// Makes one connect attempt to the loopback port and returns true when something is listening.
bool Aceita(int APorta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
  ::close(fd);
  return ok;
}

// Returns the names in a folder, sorted; a missing folder gives an empty list.
std::vector<std::string> Listar(const std::string& APasta) {
  std::vector<std::string> nomes;
  std::error_code erro;
  for (const auto& e : fs::directory_iterator(APasta, erro)) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

}  // namespace

// d must end with a slash, since file names are appended to it directly. Makes two self-signed
// CAs, then a server key and a certificate signed by the first CA for DNS:localhost only. That is
// why the TLS servers' Destino uses localhost rather than 127.0.0.1.
void CriarCertificadosTls(const std::string& d) {
  const std::vector<std::string> req = {"openssl",  "req",    "-x509", "-newkey",
                                        "rsa:2048", "-nodes", "-days", "30"};
  auto ca = req;
  ca.insert(ca.end(),
            {"-subj", "/CN=VelmarithTesteCA", "-keyout", d + "ca.key", "-out", d + "ca.pem"});
  Comando(ca);
  auto outra = req;
  outra.insert(outra.end(),
               {"-subj", "/CN=OutraCA", "-keyout", d + "outra-ca.key", "-out", d + "outra-ca.pem"});
  Comando(outra);
  Comando({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
           d + "servidor.key", "-out", d + "servidor.csr"});
  GravarBytes(d + "san.ext", "subjectAltName=DNS:localhost\n");
  Comando({"openssl", "x509", "-req", "-in", d + "servidor.csr", "-CA", d + "ca.pem", "-CAkey",
           d + "ca.key", "-CAcreateserial", "-days", "30", "-extfile", d + "san.ext", "-out",
           d + "servidor.pem"});
}

// The port is chosen before any subclass builds its config, since each writes FPorta into it
// before calling Iniciar.
TServidorRemoto::TServidorRemoto() : FPorta(PortaLivre()) {}

TServidorRemoto::~TServidorRemoto() {
  Parar();
  // With VELMARITH_LOG_SERVIDORES set, the server's log is printed to stderr after it stops.
  if (std::getenv("VELMARITH_LOG_SERVIDORES"))
    std::fprintf(stderr, "%s\n", LerBytes(FPasta / "servidor.log").c_str());
}

void TServidorRemoto::Iniciar(const std::vector<std::string>& AArgumentos) {
  FArgumentos = AArgumentos;
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  // Process group 0 makes the child lead a new group, so Parar can signal the whole group as
  // -FPid.
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&atributos, 0);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  const std::string registro = FPasta / "servidor.log";
  posix_spawn_file_actions_addopen(&acoes, 1, registro.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // This dup2 comes after the open of descriptor 1, so stderr also goes to the log.
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int erro = ::posix_spawn(&pid, argv[0], &acoes, &atributos, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  posix_spawnattr_destroy(&atributos);
  if (erro != 0) throw std::runtime_error("cannot start " + AArgumentos[0]);
  FPid = pid;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 50 ms for up to 20 seconds. If the child exits, the wait ends early and the log
  // goes into the message.
  while (!Aceita(FPorta)) {
    if (std::chrono::steady_clock::now() > limite || ::waitpid(FPid, nullptr, WNOHANG) == FPid) {
      FPid = -1;
      throw std::runtime_error(AArgumentos[0] + " did not start: " + LerBytes(registro));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

// Every process below APid (sshd's sessions leave its process group).
std::vector<int> Descendentes(int APid) {
  std::vector<std::pair<int, int>> pais;  // pid, parent
  std::error_code erro;
  for (const auto& e : fs::directory_iterator("/proc", erro)) {
    const std::string nome = e.path().filename();
    // Only the numeric entries of /proc are processes.
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while the list is read: its file is then unreadable.
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + nome + "/stat").c_str(), "r")) {
      char linha[1024];
      if (std::fgets(linha, sizeof linha, f)) stat = linha;
      std::fclose(f);
    }
    // The command name in parentheses may hold spaces or ')'. Fields are therefore read after the
    // last ')': first the state, then the parent pid.
    const auto fim = stat.rfind(')');
    if (fim == std::string::npos) continue;
    int pai = 0;
    char estado = 0;
    if (std::sscanf(stat.c_str() + fim + 1, " %c %d", &estado, &pai) == 2)
      pais.emplace_back(std::stoi(nome), pai);
  }
  std::vector<int> resultado{APid};
  // resultado grows while it is walked, so descendants at any depth are found. For APid 100 with
  // child 120 and grandchild 130, it ends as 100, 120, 130.
  for (size_t i = 0; i < resultado.size(); ++i)
    for (const auto& [pid, pai] : pais)
      if (pai == resultado[i]) resultado.push_back(pid);
  return resultado;
}

}  // namespace

void TServidorRemoto::Parar() {
  if (FPid <= 0) return;
  const auto processos = Descendentes(FPid);
  // Each descendant is killed by pid, then the group is killed, and only FPid is reaped. FPid is
  // then reset so that a second Parar does nothing.
  for (int pid : processos) ::kill(pid, SIGKILL);
  ::kill(-FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
  FPid = -1;
}

// --- SFTP ----------------------------------------------------------------------

TServidorSftp::TServidorSftp(const std::vector<std::string>& ATiposChave, bool ASenhaAceita) {
  // At least one key type is needed. The first type's key goes into known_hosts; another key of
  // that same type goes into known_hosts_alheio, which then names the same host with the wrong
  // key.
  const std::string d = FPasta.Caminho();
  std::string chavesHost;
  for (const auto& tipo : ATiposChave) {
    Comando({"ssh-keygen", "-q", "-t", tipo, "-N", "", "-f", d + "host_key_" + tipo});
    chavesHost += "HostKey " + d + "host_key_" + tipo + "\n";
  }
  fs::copy_file(d + "host_key_" + ATiposChave.front() + ".pub", d + "host_key.pub");
  Comando({"ssh-keygen", "-q", "-t", ATiposChave.front(), "-N", "", "-f", d + "outra_host_key"});
  Comando({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "usuario_key"});
  // The user key is the only authorized key.
  fs::copy_file(d + "usuario_key.pub", d + "authorized_keys");
  fs::create_directories(d + "remoto");
  auto linhaHosts = [&](const std::string& AChave) {
    std::string pub = LerBytes(d + AChave + ".pub");
    // A public key line reads type, key, comment, and cutting at the second space drops the
    // comment. For example, 'ssh-ed25519 AAAA x@y' becomes 'ssh-ed25519 AAAA'.
    pub = pub.substr(0, pub.find(' ', pub.find(' ') + 1));  // type and key, no comment
    // The bracketed host with port is how known_hosts names a server that is not on port 22.
    return "[127.0.0.1]:" + std::to_string(FPorta) + " " + pub + "\n";
  };
  GravarBytes(d + "known_hosts", linhaHosts("host_key"));
  GravarBytes(d + "known_hosts_alheio", linhaHosts("outra_host_key"));
  // ASenhaAceita switches password login, keyboard-interactive login and root login by password
  // together. When it is false, only key login is allowed.
  GravarBytes(d + "sshd_config",
              "Port " + std::to_string(FPorta) + "\nListenAddress 127.0.0.1\n" + chavesHost +
                  "PidFile " + d + "sshd.pid\nAuthorizedKeysFile " + d +
                  "authorized_keys\nStrictModes no\nPasswordAuthentication " +
                  (ASenhaAceita ? "yes" : "no") + "\nKbdInteractiveAuthentication " +
                  (ASenhaAceita ? "yes" : "no") + "\nUsePAM no\nPermitRootLogin " +
                  (ASenhaAceita ? "yes" : "prohibit-password") +
                  "\nLogLevel VERBOSE\nSubsystem sftp internal-sftp\n");
  // The privilege separation folder sshd insists on at every connection. It
  // stays: tests running at the same time share it, and removing it under
  // another test's server makes its logins fail.
  if (!fs::exists("/run/sshd")) {
    fs::create_directories("/run/sshd");
    fs::permissions("/run/sshd", fs::perms::owner_all);
  }
  // -D keeps sshd in the foreground so FPid is sshd itself, and -e sends its log to stderr, which
  // is servidor.log.
  Iniciar({"/usr/sbin/sshd", "-D", "-e", "-f", d + "sshd_config"});
}

TServidorSftp::~TServidorSftp() { Parar(); }

TDestinoRemoto TServidorSftp::Destino(const std::string& APasta) const {
  TDestinoRemoto d;
  d.Protocolo = TProtocoloRemoto::Sftp;
  d.Servidor = "127.0.0.1";
  d.Porta = FPorta;
  d.Pasta = Raiz() + APasta;
  const char* usuario = std::getenv("USER");
  // Logs in as USER, or as root when USER is unset or empty.
  d.Usuario = usuario && *usuario ? usuario : "root";
  d.ChavePrivada = FPasta / "usuario_key";
  d.HostsConhecidos = FPasta / "known_hosts";
  return d;
}

std::vector<std::string> TServidorSftp::Arquivos(const std::string& APasta) const {
  return Listar(Raiz() + APasta);
}

std::string TServidorSftp::Conteudo(const std::string& APasta, const std::string& ANome) const {
  return LerBytes(Raiz() + APasta + "/" + ANome);
}

// --- FTPS ----------------------------------------------------------------------

TServidorFtps::TServidorFtps() {
  const std::string d = FPasta.Caminho();
  CriarCertificadosTls(d);
  fs::create_directories(d + "ftp");
  const auto hash = ExecutarPrograma({"openssl", "passwd", "-6", SENHA});
  if (hash.Codigo != 0) throw std::runtime_error("openssl passwd");
  // Only the first line of the openssl passwd output, the SHA-512 crypt hash, goes into the file.
  std::string linha = hash.Saida.substr(0, hash.Saida.find('\n'));
  // The virtual user writes as the running user; the files are ProFTPD's own.
  GravarBytes(d + "passwd", std::string(USUARIO) + ":" + linha + ":" + std::to_string(::getuid()) +
                                ":" + std::to_string(::getgid()) + "::" + d + "ftp:/bin/false\n");
  GravarBytes(d + "group", "copias:x:" + std::to_string(::getgid()) + ":\n");
  fs::permissions(d + "passwd", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(d + "group", fs::perms::owner_read | fs::perms::owner_write);
  GravarBytes(d + "proftpd.conf",
              "ServerType standalone\nServerName \"teste\"\nDefaultServer on\nPort " +
                  std::to_string(FPorta) +
                  "\nDefaultAddress 127.0.0.1\nSocketBindTight on\nPidFile " + d +
                  "proftpd.pid\nScoreboardFile " + d +
                  "proftpd.scoreboard\nDelayTable none\nWtmpLog off\nUseIPv6 off\nUseReverseDNS "
                  "off\nUser root\nGroup root\nAuthOrder mod_auth_file.c\nAuthUserFile " +
                  d + "passwd\nAuthGroupFile " + d +
                  "group\nRequireValidShell off\nRootLogin on\nDefaultRoot ~\nAllowOverwrite "
                  "on\nSystemLog " +
                  d +
                  "proftpd.log\nModulePath /usr/lib/proftpd\nLoadModule mod_tls.c\nTLSEngine "
                  "on\nTLSRequired on\nTLSRSACertificateFile " +
                  d + "servidor.pem\nTLSRSACertificateKeyFile " + d +
                  "servidor.key\nTLSProtocol TLSv1.2 TLSv1.3\nTLSOptions "
                  "NoSessionReuseRequired\n");
  // -n keeps ProFTPD in the foreground so FPid is the server itself, and -q keeps it quiet.
  Iniciar({"/usr/sbin/proftpd", "-n", "-q", "-c", d + "proftpd.conf"});
}

TDestinoRemoto TServidorFtps::Destino(const std::string& APasta) const {
  TDestinoRemoto d;
  d.Protocolo = TProtocoloRemoto::Ftps;
  d.Servidor = "localhost";
  d.Porta = FPorta;
  // The folder is relative to the login's home, the ftp folder, which Arquivos and Conteudo read
  // directly.
  d.Pasta = APasta;
  d.Usuario = USUARIO;
  d.Senha = SENHA;
  d.CertificadosCa = FPasta / "ca.pem";
  return d;
}

std::vector<std::string> TServidorFtps::Arquivos(const std::string& APasta) const {
  return Listar(FPasta / ("ftp/" + APasta));
}

std::string TServidorFtps::Conteudo(const std::string& APasta, const std::string& ANome) const {
  return LerBytes(FPasta / ("ftp/" + APasta + "/" + ANome));
}

// --- vsftpd --------------------------------------------------------------------

TServidorVsftpd::TServidorVsftpd() {
  const std::string d = FPasta.Caminho();
  CriarCertificadosTls(d);
  // The anonymous root must not be writable by the login; "pub" is.
  fs::create_directories(d + "raiz/pub");
  // The anonymous login runs as daemon (ftp_username), so pub is handed over to it.
  Comando({"chown", "daemon", d + "raiz/pub"});
  fs::create_directories(d + "vazia");
  if (!fs::exists(VELMARITH_VSFTPD))
    throw std::runtime_error(std::string(VELMARITH_VSFTPD) +
                             " is missing: run scripts/setup.sh (it unpacks Debian's vsftpd)");
  GravarBytes(d + "vsftpd.conf",
              "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(FPorta) +
                  "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable="
                  "YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                  "anon_other_write_enable=YES\nno_anon_password=YES\nanon_root=" +
                  d +
                  "raiz\nftp_username=daemon\nanon_world_readable_only=NO\nsecure_chroot_dir=" + d +
                  "vazia\nssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                  "force_anon_data_ssl=YES\nrequire_ssl_reuse=NO\nrsa_cert_file=" +
                  d + "servidor.pem\nrsa_private_key_file=" + d +
                  "servidor.key\npasv_address=127.0.0.1\nseccomp_sandbox=NO\n"
                  "xferlog_enable=NO\nvsftpd_log_file=" +
                  d + "vsftpd.log\n");
  // vsftpd takes its config file as the only argument, and background=NO keeps FPid on the server
  // itself.
  Iniciar({VELMARITH_VSFTPD, d + "vsftpd.conf"});
}

TDestinoRemoto TServidorVsftpd::Destino(const std::string& APasta) const {
  TDestinoRemoto d;
  d.Protocolo = TProtocoloRemoto::Ftps;
  d.Servidor = "localhost";
  d.Porta = FPorta;
  // Uploads go under pub, the only folder the login can write to.
  d.Pasta = "pub/" + APasta;
  d.Usuario = "anonymous";
  d.Senha = "copias@teste";
  d.CertificadosCa = FPasta / "ca.pem";
  return d;
}

std::vector<std::string> TServidorVsftpd::Arquivos(const std::string& APasta) const {
  return Listar(FPasta / ("raiz/pub/" + APasta));
}

std::string TServidorVsftpd::Conteudo(const std::string& APasta, const std::string& ANome) const {
  return LerBytes(FPasta / ("raiz/pub/" + APasta + "/" + ANome));
}

// --- S3 ------------------------------------------------------------------------

TServidorS3::TServidorS3() {
  const std::string d = FPasta.Caminho();
  if (!fs::exists(VELMARITH_S3RVER))
    throw std::runtime_error(std::string(VELMARITH_S3RVER) +
                             " is missing: run scripts/setup.sh (it installs s3rver with npm)");
  CriarCertificadosTls(d);
  fs::create_directories(d + "s3");
  // --configure-bucket makes BUCKET exist from the start.
  Iniciar({"/usr/bin/node", VELMARITH_S3RVER, "-d", d + "s3", "-a", "127.0.0.1", "-p",
           std::to_string(FPorta), "--key", d + "servidor.key", "--cert", d + "servidor.pem",
           "--configure-bucket", BUCKET, "--silent"});
}

TDestinoRemoto TServidorS3::Destino(const std::string& APasta) const {
  TDestinoRemoto d;
  d.Protocolo = TProtocoloRemoto::S3;
  d.Servidor = "localhost";
  d.Porta = FPorta;
  d.Pasta = APasta;
  d.Bucket = BUCKET;
  d.Usuario = "S3RVER";
  d.Senha = "S3RVER";
  d.CertificadosCa = FPasta / "ca.pem";
  return d;
}

namespace {

// An S3 request by curl's own command-line client: an independent reader.
TResultadoPrograma CurlS3(const std::string& ACa, const std::string& AUrl) {
  // Signs with SigV4 for us-east-1 using the S3RVER credentials, and declares the payload
  // unsigned.
  return ExecutarPrograma({"curl", "-sS", "--fail", "--cacert", ACa, "--aws-sigv4",
                           "aws:amz:us-east-1:s3", "-u", "S3RVER:S3RVER", "-H",
                           "x-amz-content-sha256: UNSIGNED-PAYLOAD", AUrl});
}

}  // namespace

std::vector<std::string> TServidorS3::Arquivos(const std::string& APasta) const {
  // An empty folder lists the whole bucket. Otherwise the prefix ends in '/', so 'a' does not
  // match 'ab/'.
  const std::string prefixo = APasta.empty() ? "" : APasta + "/";
  const auto r = CurlS3(FPasta / "ca.pem", "https://localhost:" + std::to_string(FPorta) + "/" +
                                               BUCKET + "?list-type=2&prefix=" + prefixo);
  if (r.Codigo != 0) throw std::runtime_error("listing the bucket: " + r.Saida);
  std::vector<std::string> nomes;
  // Each <Key> value loses the prefix: with APasta 'a', the key 'a/x.bin' becomes 'x.bin'.
  for (size_t p = r.Saida.find("<Key>"); p != std::string::npos; p = r.Saida.find("<Key>", p + 1)) {
    const size_t fim = r.Saida.find("</Key>", p);
    nomes.push_back(r.Saida.substr(p + 5 + prefixo.size(), fim - p - 5 - prefixo.size()));
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

std::string TServidorS3::Conteudo(const std::string& APasta, const std::string& ANome) const {
  const auto r = CurlS3(FPasta / "ca.pem", "https://localhost:" + std::to_string(FPorta) + "/" +
                                               BUCKET + "/" + APasta + "/" + ANome);
  // --fail makes curl exit nonzero on an HTTP error, which is turned into an exception.
  if (r.Codigo != 0) throw std::runtime_error("reading an object: " + r.Saida);
  return r.Saida;
}

}  // namespace velmarith::testes
