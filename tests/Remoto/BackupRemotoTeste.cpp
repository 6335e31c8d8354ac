// The file job with an off-site destination: the archive goes to a real SFTP
// server after it is placed and recorded; a failed upload fails the run,
// reaches the service's reporter and leaves the local copy recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/ServidoresRemotos.h"
#include "Arquivos/BackupArquivos.h"
#include "Comum/IniFile.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarBytes;
using testes::TPastaTemporaria;

class BackupRemoto : public ::testing::Test {
 protected:
  TPastaTemporaria P;
  testes::TReceptorSyslog Receptor;
  testes::TServidorSftp Servidor;
  std::vector<std::string> Falhas;

  void SetUp() override {
    fs::create_directories(P / "origem");
    fs::create_directories(P / "tmp");
    GravarBytes(P / "origem/a.txt", "dados da empresa");
    ::setenv("TMPDIR", (P / "tmp").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  bool Executar(int ADia, bool ACompactar, int AManter = 2) {
    TRelogioFixo relogio{CriarDataHora(2024, 3, ADia, 14, 30, 5)};
    TRemotoArquivos remoto;
    remoto.Destino = Servidor.Destino("fora");
    remoto.Opcoes.Tentativas = 2;
    remoto.Opcoes.Espera = std::chrono::milliseconds(10);
    remoto.ReportarFalha = [this](const std::string& AErro) { Falhas.push_back(AErro); };
    return ExecutarBackupArquivos("{ID}", "LOJA", P / "origem/a.txt", P / "destino", ACompactar, {},
                                  AManter, "", "", true, relogio, P / "history.ini", {}, remoto);
  }
  std::string Historico(int AEntrada, const std::string& AChave) {
    return TIniFile(P / "history.ini").ReadString("{ID}\\" + std::to_string(AEntrada), AChave, "");
  }
};

TEST_F(BackupRemoto, ArquivoEnviadoRotacionadoERegistrado) {
  for (int dia = 10; dia <= 12; ++dia) ASSERT_TRUE(Executar(dia, true));
  EXPECT_EQ(Servidor.Arquivos("fora"),
            (std::vector<std::string>{"LOJA_20240311_143005.zip", "LOJA_20240312_143005.zip"}));
  EXPECT_EQ(Servidor.Conteudo("fora", "LOJA_20240312_143005.zip"),
            testes::LerBytes(P / "destino/LOJA_20240312_143005.zip"));
  EXPECT_EQ(Historico(2, "destino_remoto"), "sftp://127.0.0.1:" + std::to_string(Servidor.Porta()) +
                                                Servidor.Raiz() + "fora/LOJA_20240312_143005.zip");
  EXPECT_TRUE(Falhas.empty());
}

TEST_F(BackupRemoto, FalhaNoEnvioFalhaATarefaEMantemACopiaLocal) {
  Servidor.Parar();
  EXPECT_FALSE(Executar(10, true));
  EXPECT_TRUE(fs::exists(P / "destino/LOJA_20240310_143005.zip"));
  EXPECT_EQ(Historico(0, "destino"), P / "destino/LOJA_20240310_143005.zip");
  EXPECT_EQ(Historico(0, "destino_remoto"), "");
  ASSERT_EQ(Falhas.size(), 1u);
  EXPECT_TRUE(Falhas[0].starts_with("Falha na cópia externa")) << Falhas[0];
  // The job's own error event says the same; no success event.
  bool erro = false;
  for (const auto& e : Receptor.ReceberTodos()) {
    EXPECT_EQ(e.Mensagem.find("Backup executado com sucesso"), std::string::npos);
    if (e.Tipo == 1 && e.Mensagem.find("Falha na cópia externa") != std::string::npos) erro = true;
  }
  EXPECT_TRUE(erro);
}

TEST_F(BackupRemoto, PastaSemCompactarNaoVaiParaForaEFalha) {
  EXPECT_FALSE(Executar(10, false));
  EXPECT_TRUE(fs::is_directory(P / "destino/LOJA_20240310_143005"));
  ASSERT_EQ(Falhas.size(), 1u);
  EXPECT_NE(Falhas[0].find("compactados"), std::string::npos);
  EXPECT_TRUE(Servidor.Arquivos("fora").empty());
}

}  // namespace
}  // namespace velmarith
