// An archive made from a stream while it is produced: its pieces deflated
// on every core and joined in order read back byte for byte through unzip,
// 7-Zip and our own reader, with no password and under both schemes; one
// given up before Fechar leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Zip/LeitorZip.h"
#include "Zip/ZipEmFluxo.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;
using testes::ExtrairCom7z;
using testes::ExtrairComUnzip;
using testes::LerBytes;
using testes::TPastaTemporaria;

// Dump-like lines, then random bytes in the middle (a piece that does not
// shrink), then lines again: about 13 MB, four pieces and a short one.
std::string Conteudo() {
  std::mt19937 gerador(9);
  std::string s;
  while (s.size() < (6u << 20))
    s += "INSERT INTO `vendas` VALUES (" + std::to_string(gerador()) + ",'cliente " +
         std::to_string(gerador() % 7000) + "');\r\n";
  for (size_t i = 0; i < (5u << 20); ++i) s += static_cast<char>(gerador());
  while (s.size() < (13u << 20) + 12345) s += "-- linha " + std::to_string(gerador()) + "\r\n";
  return s;
}

std::string LerComLeitorZip(const std::string& AZip, const std::string& ASenha) {
  TLeitorZip leitor(AZip, ASenha);
  EXPECT_EQ(leitor.Entradas().size(), 1u);
  auto leitura = leitor.Abrir(leitor.Entradas().at(0));
  std::string bytes;
  char bloco[1 << 16];
  while (const size_t n = leitura.Ler(bloco, sizeof bloco)) bytes.append(bloco, n);
  return bytes;
}

TEST(ZipEmFluxo, PedacosUnidosSaoLidosPorTodosOsLeitores) {
  const std::string conteudo = Conteudo();
  struct TCaso {
    const char* Nome;
    TSenhaZip Senha;
  };
  const TCaso casos[] = {{"sem senha", TSenhaZip("")},
                         {"tradicional", TSenhaZip("s3nh@ ç", TCriptografiaZip::Tradicional)},
                         {"AES", TSenhaZip("s3nh@ ç", TCriptografiaZip::Aes256)},
                         {"vazio", TSenhaZip("x", TCriptografiaZip::Tradicional)}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const std::string esperado = std::string(caso.Nome) == "vazio" ? std::string() : conteudo;
    TPastaTemporaria pasta;
    const std::string zip = pasta / "copia.zip";
    {
      TZipEmFluxo fluxo(zip, "banco_ação.sql", caso.Senha, 1534289405, 0600);
      // In lines and blocks of many sizes, as a dump writer hands them over.
      std::minstd_rand tamanhos(3);
      for (size_t feito = 0; feito < esperado.size();) {
        const size_t n = std::min<size_t>(esperado.size() - feito, 1 + tamanhos() % 300000);
        fluxo.Acrescentar(esperado.data() + feito, n);
        feito += n;
      }
      EXPECT_FALSE(fs::exists(zip)) << "nothing at the path before Fechar";
      fluxo.Fechar();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.Caminho()), fs::directory_iterator()), 1)
        << "no temporary file left";
    const std::string& senha = caso.Senha.Senha;
    EXPECT_TRUE(LerComLeitorZip(zip, senha) == esperado);
    auto sete = ExtrairCom7z(zip, senha, pasta / "7z");
    ASSERT_EQ(sete.Codigo, 0) << sete.Saida;
    EXPECT_TRUE(LerBytes(pasta / "7z/banco_ação.sql") == esperado);
    if (caso.Senha.Criptografia == TCriptografiaZip::Tradicional) {
      auto unzip = ExtrairComUnzip(zip, senha, pasta / "unzip");
      ASSERT_EQ(unzip.Codigo, 0) << unzip.Saida;
      EXPECT_TRUE(LerBytes(pasta / "unzip/banco_ação.sql") == esperado);
    }
    if (!senha.empty()) {
      EXPECT_NE(ExecutarPrograma({"7zz", "t", "-perrada", zip}).Codigo, 0);
    }
  }
}

TEST(ZipEmFluxo, DesistidoAntesDeFecharNaoDeixaNada) {
  TPastaTemporaria pasta;
  {
    TZipEmFluxo fluxo(pasta / "copia.zip", "banco.sql", TSenhaZip("x"), 1534289405, 0600);
    const std::string conteudo = Conteudo();
    fluxo.Acrescentar(conteudo.data(), conteudo.size());
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.Caminho()), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace velmarith
