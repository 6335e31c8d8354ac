// The file job cancelled on request while it packs an archive, while it
// copies a folder and while it uploads the archive to a real SFTP server:
// nothing stays under a final or partial name, the staging folder is empty,
// no history entry is written for what was cut short, and the run reports
// the cancel, never a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <thread>

#include "Apoio/Espera.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/ServidoresRemotos.h"
#include "Arquivos/BackupArquivos.h"
#include "Comum/IniFile.h"
#include "Estado/Andamento.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::AguardarCondicao;
using testes::ArquivosAbaixo;
using testes::GravarBytes;
using testes::TPastaTemporaria;

// Text that deflates well but slowly at the archive's level.
std::string Texto(size_t ATamanho, unsigned ASemente) {
  static const char* const PALAVRAS[] = {"cliente ",    "pedido ",  "valor ",
                                         "nota ",       "estoque ", "12,50 ",
                                         "2024-03-10 ", "loja ",    "caixa\r\n"};
  std::mt19937 gerador(ASemente);
  std::string s;
  s.reserve(ATamanho + 16);
  while (s.size() < ATamanho) s += PALAVRAS[gerador() % 9];
  return s;
}

std::string Aleatorio(size_t ATamanho) {
  std::mt19937 gerador(11);
  std::string s(ATamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador());
  return s;
}

std::vector<std::string> Entradas(const std::string& APasta) {
  std::vector<std::string> nomes;
  std::error_code erro;
  for (const auto& e : fs::directory_iterator(APasta, erro))
    nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

class CancelamentoArquivos : public ::testing::Test {
 protected:
  TPastaTemporaria P;
  testes::TReceptorSyslog Receptor;
  std::unique_ptr<TAndamento> Andamento = std::make_unique<TAndamento>();

  void SetUp() override {
    fs::create_directories(P / "tmp");
    ::setenv("TMPDIR", (P / "tmp").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  bool Executar(const std::string& AOrigem, bool ACompactar, const TRemotoArquivos& ARemoto = {}) {
    TRelogioFixo relogio{CriarDataHora(2024, 3, 10, 14, 30, 5)};
    return ExecutarBackupArquivos("{ID}", "LOJA", AOrigem, P / "destino", ACompactar, {}, 0, "", "",
                                  true, relogio, P / "history.ini", {}, ARemoto, Andamento.get());
  }

  void CanceladaSemFalha() {
    EXPECT_EQ(Andamento->Erro, MENSAGEM_TAREFA_CANCELADA);
    bool avisado = false;
    for (const auto& e : Receptor.ReceberTodos()) {
      EXPECT_NE(e.Tipo, 1) << e.Mensagem;  // no error event: a cancel is no failure
      EXPECT_EQ(e.Mensagem.find("Backup executado"), std::string::npos);
      avisado |= e.Mensagem == "Backup cancelado a pedido";
    }
    EXPECT_TRUE(avisado);
  }
};

TEST_F(CancelamentoArquivos, DuranteACompactacaoEACopiaDePasta) {
  fs::create_directories(P / "grande");
  for (unsigned i = 0; i < 3; ++i)
    GravarBytes(P / ("grande/parte" + std::to_string(i) + ".txt"), Texto(16 << 20, i));
  fs::create_directories(P / "muitos");
  for (int i = 0; i < 3000; ++i)
    GravarBytes(P / ("muitos/a" + std::to_string(i) + ".txt"), Texto(1024, 99));
  struct {
    const char* Caso;
    std::string Origem;
    bool Compactar;
    std::function<bool()> Momento;
  } casos[] = {
      {"compactando", P / "grande", true,
       [&] {
         for (const auto& n : Entradas(P / "tmp/Velmarith"))
           if (n.find(".zip.") != std::string::npos) return true;
         return false;
       }},
      {"copiando a pasta", P / "muitos", false, [&] { return ArquivosAbaixo(P / "destino") > 10; }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    Andamento = std::make_unique<TAndamento>();
    auto job =
        std::async(std::launch::async, [&] { return Executar(caso.Origem, caso.Compactar); });
    ASSERT_TRUE(AguardarCondicao(caso.Momento, std::chrono::seconds(60)));
    Andamento->Cancelamento.Cancelar();
    EXPECT_FALSE(job.get());
    CanceladaSemFalha();
    EXPECT_EQ(ArquivosAbaixo(P / "destino"), 0u);
    EXPECT_EQ(Entradas(P / "tmp/Velmarith"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(P / "history.ini"));
  }
}

// The local copy is placed and recorded before the upload starts; a cancel
// then stops the upload only: the server keeps nothing, under the final
// name or the hidden one, and the history never names it.
TEST_F(CancelamentoArquivos, DuranteOEnvioOServidorNaoGuardaNada) {
  testes::TServidorSftp servidor;
  fs::create_directories(P / "origem");
  GravarBytes(P / "origem/base.bin", Aleatorio(48 << 20));
  std::vector<std::string> falhas;
  TRemotoArquivos remoto;
  remoto.Destino = servidor.Destino("fora");
  remoto.ReportarFalha = [&](const std::string& AErro) { falhas.push_back(AErro); };
  // Asked from the transfer's own progress: the cancel comes once the
  // server holds part of the copy, whatever the speed of the machine.
  remoto.Opcoes.Interromper = [&] {
    for (const auto& n : servidor.Arquivos("fora"))
      if (n.ends_with(".parcial")) Andamento->Cancelamento.Cancelar();
    return false;
  };
  EXPECT_FALSE(Executar(P / "origem", true, remoto));
  CanceladaSemFalha();
  EXPECT_TRUE(Andamento->Cancelamento.Cancelado());
  EXPECT_EQ(servidor.Arquivos("fora"), std::vector<std::string>{});
  EXPECT_TRUE(falhas.empty());
  EXPECT_EQ(TIniFile(P / "history.ini").ReadString("{ID}\\0", "destino_remoto", ""), "");
  EXPECT_EQ(Entradas(P / "tmp/Velmarith"), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmarith
