// The system-log writer with no log socket: every record reaches standard
// error as one line with its priority first ("<N>", as systemd's journal
// reads a service's output), and none when a socket answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Plataforma/LogSistema.h"

namespace velmarith::plataforma {
namespace {

using testes::LerBytes;
using testes::TPastaTemporaria;

// Standard error of this process goes to a file while the object lives.
class TCapturaErro {
 public:
  // Standard error is flushed first so that text already buffered goes to its old target. `dup(2)`
  // keeps a copy of the old descriptor for `Encerrar`. The file is opened with "w", so it starts
  // empty, and `dup2` points descriptor 2 at it. Closing `f` afterwards leaves descriptor 2 on the
  // open file.
  explicit TCapturaErro(const std::string& AArquivo) : FArquivo(AArquivo) {
    std::fflush(stderr);
    FAnterior = ::dup(2);
    std::FILE* f = std::fopen(AArquivo.c_str(), "w");
    ::dup2(::fileno(f), 2);
    std::fclose(f);
  }
  // Running `Encerrar` here restores standard error even when a failed assertion leaves the test
  // early.
  ~TCapturaErro() { Encerrar(); }
  // The restore happens once, guarded by `FAnterior`, so a second call only reads the file again.
  // Flushing before `dup2` makes every buffered line land in the file.
  std::string Encerrar() {
    if (FAnterior >= 0) {
      std::fflush(stderr);
      ::dup2(FAnterior, 2);
      ::close(FAnterior);
      FAnterior = -1;
    }
    return LerBytes(FArquivo);
  }

 private:
  std::string FArquivo;
  // -1 means there is no saved descriptor left to restore.
  int FAnterior = -1;
};

// The variable names a socket path in an empty temporary folder, so no socket answers there. Each
// `GravarLogSistema` call is expected to return false and to write its line to standard error.
TEST(LogSistema, SemSocketAsLinhasVaoParaASaidaDeErroComPrioridade) {
  TPastaTemporaria pasta;
  ::setenv("VELMARITH_SYSLOG_SOCKET", (pasta / "nenhum.sock").c_str(), 1);
  TCapturaErro captura(pasta / "erro.txt");
  // The three severities are expected as `<3>`, `<4>` and `<6>`, the syslog err, warning and info
  // priorities.
  EXPECT_FALSE(GravarLogSistema("Velmarith_Backup", TSeveridade::Erro, "[evento@32473 id=\"1\"]",
                                "Falha no backup"));
  EXPECT_FALSE(GravarLogSistema("Velmarith", TSeveridade::Aviso, "", "Arquivo ignorado"));
  EXPECT_FALSE(
      GravarLogSistema("Velmarith", TSeveridade::Informacao, "", "Backup executado\ncom sucesso"));
  // The capture ends before the variable is removed, so the file holds only the three records.
  const std::string texto = captura.Encerrar();
  ::unsetenv("VELMARITH_SYSLOG_SOCKET");

  // Only text ended by '\n' is collected. For example, "a\nb\n" gives {"a", "b"}, and any trailing
  // text without a line break is dropped.
  std::vector<std::string> linhas;
  for (size_t inicio = 0, fim; (fim = texto.find('\n', inicio)) != std::string::npos;
       inicio = fim + 1)
    linhas.push_back(texto.substr(inicio, fim - inicio));
  // Had the break inside the third message been kept, the split would give four lines, not three.
  ASSERT_EQ(linhas.size(), 3u) << "one line per record, a line break inside made a blank:\n"
                               << texto;
  // Each line is expected to carry the name followed by "[pid]: ", as in "Velmarith_Backup[1234]:
  // ".
  const std::string pid = "[" + std::to_string(::getpid()) + "]: ";
  EXPECT_TRUE(linhas[0].starts_with("<3>")) << linhas[0];
  EXPECT_NE(linhas[0].find(" Velmarith_Backup" + pid + "[evento@32473 id=\"1\"] Falha no backup"),
            std::string::npos)
      << linhas[0];
  EXPECT_TRUE(linhas[1].starts_with("<4>")) << linhas[1];
  EXPECT_TRUE(linhas[1].ends_with("Arquivo ignorado")) << linhas[1];
  EXPECT_TRUE(linhas[2].starts_with("<6>")) << linhas[2];
  // The '\n' inside "Backup executado\ncom sucesso" is expected to come out as a single space.
  EXPECT_TRUE(linhas[2].ends_with("Backup executado com sucesso")) << linhas[2];
}

// While the receiver lives, `GravarLogSistema` returns true and standard error stays empty. The
// received event carries only the message text, without the structured data.
TEST(LogSistema, ComSocketNadaVaiParaASaidaDeErro) {
  TPastaTemporaria pasta;
  testes::TReceptorSyslog receptor;
  TCapturaErro captura(pasta / "erro.txt");
  EXPECT_TRUE(GravarLogSistema("Velmarith", TSeveridade::Erro,
                               "[evento@32473 tipo=\"1\" id=\"0\" categoria=\"0\"]",
                               "Falha no backup"));
  EXPECT_EQ(captura.Encerrar(), "");
  const auto evento = receptor.Receber();
  ASSERT_TRUE(evento.has_value());
  EXPECT_EQ(evento->Mensagem, "Falha no backup");
}

}  // namespace
}  // namespace velmarith::plataforma
