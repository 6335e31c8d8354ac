// Keys derived ahead on worker threads: every entry of an AES archive longer
// than the workers' window reads back whole, in the archive's order, with
// folders and stored entries among them; a wrong password is refused at the
// first entry and the workers stop with the object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Apoio/PastaTemporaria.h"
#include "Plataforma/Erros.h"
#include "Zip/DerivacaoAesAntecipada.h"
#include "Zip/EscritorZip.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;

std::string Ler(const TLeitorZip& ALeitor, const TEntradaZip& AEntrada) {
  auto leitura = ALeitor.Abrir(AEntrada);
  std::string bytes;
  char bloco[4096];
  while (const size_t n = leitura.Ler(bloco, sizeof bloco)) bytes.append(bloco, n);
  return bytes;
}

class DerivacaoAesAntecipada : public ::testing::Test {
 protected:
  static constexpr size_t ARQUIVOS = TDerivacaoAesAntecipada::JANELA * 2 + 37;

  void SetUp() override {
    TEscritorZip escritor(FPasta / "copia.zip", TSenhaZip("Sênha", TCriptografiaZip::Aes256));
    for (size_t i = 0; i < ARQUIVOS; ++i) {
      if (i % 100 == 0) {
        fs::create_directories(FPasta / ("origem/p" + std::to_string(i)));
        escritor.AdicionarDiretorio(FPasta / ("origem/p" + std::to_string(i)),
                                    "p" + std::to_string(i) + "/");
      }
      const std::string nome = std::to_string(i) + ".txt";
      // Short ones are stored, the longer ones deflated.
      testes::GravarBytes(FPasta / ("origem/" + nome), Conteudo(i));
      escritor.AdicionarArquivo(FPasta / ("origem/" + nome), nome);
    }
    escritor.Fechar();
  }
  static std::string Conteudo(size_t i) {
    return i % 3 == 0 ? std::to_string(i)
                      : std::string(200 + i % 50, static_cast<char>('a' + i % 26));
  }

  testes::TPastaTemporaria FPasta;
};

TEST_F(DerivacaoAesAntecipada, TodasAsEntradasLidasEmOrdemAlemDaJanela) {
  TLeitorZip leitor(FPasta / "copia.zip", "Sênha");
  TDerivacaoAesAntecipada antecipada(leitor, "Sênha");
  size_t arquivos = 0;
  for (const TEntradaZip& e : leitor.Entradas()) {
    if (e.Diretorio()) continue;
    antecipada.Aguardar(e);
    const size_t i = std::stoul(e.Nome);
    ASSERT_EQ(Ler(leitor, e), Conteudo(i)) << e.Nome;
    ++arquivos;
  }
  EXPECT_EQ(arquivos, ARQUIVOS);
}

TEST_F(DerivacaoAesAntecipada, SenhaErradaERecusadaNaPrimeiraEntrada) {
  TLeitorZip leitor(FPasta / "copia.zip", "errada");
  TDerivacaoAesAntecipada antecipada(leitor, "errada");
  for (const TEntradaZip& e : leitor.Entradas()) {
    if (e.Diretorio()) continue;
    antecipada.Aguardar(e);
    try {
      Ler(leitor, e);
      ADD_FAILURE() << "lida com a senha errada: " << e.Nome;
    } catch (const EvmErro& erro) {
      EXPECT_STREQ(erro.what(), "Senha do arquivo ZIP incorreta");
    }
    break;  // the restore stops here; the workers stop with the object
  }
}

}  // namespace
}  // namespace velmarith
