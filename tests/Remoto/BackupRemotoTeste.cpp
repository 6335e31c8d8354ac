// The file job with an off-site destination: the archive goes to a real SFTP
// server after it is placed and recorded; a failed upload fails the run,
// reaches the service's reporter and leaves the local copy recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Apoio/CadeiaCopias.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/ServidoresRemotos.h"
#include "Arquivos/BackupArquivos.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Estado/RegistroEstado.h"
#include "Remoto/ClienteRemoto.h"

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

  bool Executar(int ADia, bool ACompactar, TRegraRetencao ARegra = 2,
                TAndamento* AAndamento = nullptr) {
    TRelogioFixo relogio{CriarDataHora(2024, 3, ADia, 14, 30, 5)};
    TRemotoArquivos remoto;
    remoto.Destino = Servidor.Destino("fora");
    remoto.Opcoes.Tentativas = 2;
    remoto.Opcoes.Espera = std::chrono::milliseconds(10);
    remoto.ReportarFalha = [this](const std::string& AErro) { Falhas.push_back(AErro); };
    return ExecutarBackupArquivos("{ID}", "LOJA", P / "origem/a.txt", P / "destino", ACompactar, {},
                                  ARegra, "", "", true, relogio, P / "history.ini", {}, remoto,
                                  AAndamento);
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

// Retention by age in the job: here and off-site the same points stay, and
// the full the kept increment of 05/03 needs stays with it in both places
// (the job hands the needs it read locally to the off-site pruning).
TEST_F(BackupRemoto, RetencaoPorIdadeAquiELaForaSemQuebrarACadeia) {
  auto Nome = [](int ADia) { return "LOJA_2024030" + std::to_string(ADia) + "_143005.zip"; };
  const std::vector<std::pair<int, std::string>> cadeia = {
      {1, testes::TextoManifesto(Nome(1), "", {{"a.txt", "."}})},
      {2, testes::TextoManifesto(Nome(1), Nome(1), {{"a.txt", Nome(1)}})},
      {3, testes::TextoManifesto(Nome(1), Nome(2), {{"a.txt", Nome(1)}})},
      {4, testes::TextoManifesto(Nome(4), "", {{"a.txt", "."}})},
      {5, testes::TextoManifesto(Nome(4), Nome(4), {{"a.txt", Nome(4)}, {"b.txt", "."}})}};
  auto cliente = CriarClienteRemoto(Servidor.Destino("fora"));
  for (const auto& [dia, manifesto] : cadeia) {
    testes::GravarCopia(P / "destino", Nome(dia).substr(0, 20), true, {}, manifesto);
    cliente->Enviar(P / ("destino/" + Nome(dia)), Nome(dia));
  }
  ASSERT_TRUE(Executar(10, true, {0, {2, 0, 0, 0}}));
  const std::vector<std::string> ficam = {Nome(4), Nome(5), "LOJA_20240310_143005.zip"};
  EXPECT_EQ(Servidor.Arquivos("fora"), ficam);
  std::vector<std::string> locais;
  for (const auto& e : fs::directory_iterator(P / "destino")) locais.push_back(e.path().filename());
  std::sort(locais.begin(), locais.end());
  EXPECT_EQ(locais, ficam);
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

// The state keeps where the last off-site copy went and how it ended, for
// /ESTADO and the JSON: the copy's place after a success, the destination
// and the error after a failure.
TEST_F(BackupRemoto, EstadoGuardaDestinoEResultadoDaCopiaExterna) {
  GravarBytes(P / "tarefas.ini", "[{ID}]\r\ntipo=Arquivo\r\nnome_tarefa=LOJA\r\n");
  TRelogioFixo relogio{CriarDataHora(2024, 3, 12, 14, 31, 0)};
  TRegistroEstado estado(P.Caminho() + "/", relogio, false);
  auto rodar = [&](int ADia) {
    auto andamento = estado.Iniciar("{ID}", "LOJA", "Arquivo");
    const bool ok = Executar(ADia, true, 2, andamento.get());
    estado.Terminar("{ID}", andamento->Erro);
    return ok;
  };
  ASSERT_TRUE(rodar(10));
  TEstadoTarefa t = *LerEstado(P / "estado.ini").Tarefa("{ID}");
  EXPECT_EQ(t.RemotoResultado, RESULTADO_SUCESSO);
  EXPECT_EQ(t.RemotoDestino, Historico(0, "destino_remoto"));
  EXPECT_EQ(t.RemotoErro, "");
  EXPECT_EQ(t.RemotoFim, "2024-03-12 14:31:00");

  Servidor.Parar();
  EXPECT_FALSE(rodar(11));
  t = *LerEstado(P / "estado.ini").Tarefa("{ID}");
  EXPECT_EQ(t.RemotoResultado, RESULTADO_FALHA);
  const std::string destino = "SFTP 127.0.0.1:" + std::to_string(Servidor.Porta());
  EXPECT_TRUE(t.RemotoDestino.starts_with(destino)) << t.RemotoDestino;
  EXPECT_TRUE(t.RemotoDestino.ends_with("fora")) << t.RemotoDestino;
  EXPECT_NE(t.RemotoErro, "");
  EXPECT_EQ(t.Erro.find("Falha na cópia externa"), 0u) << t.Erro;
  const auto linhas = MontarLinhasEstado(P.Caminho() + "/", relogio.Agora());
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_TRUE(linhas[0].Remoto.starts_with("Falha em 12/03/2024 14:31:00: " + destino))
      << linhas[0].Remoto;

  // A run that fails before the upload leaves the last copy's record.
  fs::remove(P / "origem/a.txt");
  EXPECT_FALSE(rodar(12));
  EXPECT_EQ(LerEstado(P / "estado.ini").Tarefa("{ID}")->RemotoDestino, t.RemotoDestino);
}

}  // namespace
}  // namespace velmarith
