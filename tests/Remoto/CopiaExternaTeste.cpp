// Off-site copies against real servers: OpenSSH's sshd, ProFTPD with TLS
// and s3rver over HTTPS, each started by the test on a loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServidoresRemotos.h"
#include "Plataforma/Erros.h"
#include "Remoto/ClienteRemoto.h"
#include "Remoto/ClienteS3.h"
#include "Remoto/CopiaExterna.h"

namespace velmarith {
namespace {

using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;
using testes::TServidorRemoto;

std::string Aleatorio(size_t ATamanho, unsigned ASemente) {
  std::mt19937 gerador(ASemente);
  std::string bytes(ATamanho, '\0');
  for (auto& b : bytes) b = static_cast<char>(gerador());
  return bytes;
}

TOpcoesEnvio Rapidas() {
  TOpcoesEnvio opcoes;
  opcoes.Tentativas = 2;
  opcoes.Espera = std::chrono::milliseconds(20);
  return opcoes;
}

// Copies of the task VENDAS as the file job names them.
bool CopiaDeVendas(const std::string& ANome) {
  return ANome.size() == std::string("VENDAS_20260101_000000.zip").size() &&
         ANome.starts_with("VENDAS_") && ANome.ends_with(".zip") && ANome[15] == '_';
}

using TFabrica = std::function<std::unique_ptr<TServidorRemoto>()>;
struct TCaso {
  const char* Nome;
  TFabrica Criar;
};

class CopiaExterna : public testing::TestWithParam<TCaso> {
 protected:
  void SetUp() override { FServidor = GetParam().Criar(); }
  TPastaTemporaria FLocal;
  std::unique_ptr<TServidorRemoto> FServidor;
};

// Small files go whole, large ones (S3: in parts) stream; each arrives with
// its bytes intact, under its own name only, in a folder made on the way.
TEST_P(CopiaExterna, CopiaChegaInteiraComNomeFinal) {
  const std::vector<std::pair<std::string, size_t>> arquivos = {
      {"pequeno.zip", 1000},
      {"vazio.sql", 0},
      {"grande.zip", remoto::TClienteS3::TAMANHO_PARTE * 2 + 12345}};
  auto cliente = CriarClienteRemoto(FServidor->Destino("copias/erp"), Rapidas());
  unsigned semente = 1;
  for (const auto& [nome, tamanho] : arquivos) {
    const std::string bytes = Aleatorio(tamanho, semente++);
    GravarBytes(FLocal / nome, bytes);
    cliente->Enviar(FLocal / nome, nome);
    EXPECT_EQ(FServidor->Conteudo("copias/erp", nome), bytes) << nome;
  }
  EXPECT_EQ(FServidor->Arquivos("copias/erp"),
            (std::vector<std::string>{"grande.zip", "pequeno.zip", "vazio.sql"}));
  std::vector<std::string> listados;
  for (const auto& a : cliente->Listar()) listados.push_back(a.Nome);
  std::sort(listados.begin(), listados.end());
  EXPECT_EQ(listados, FServidor->Arquivos("copias/erp"));
}

// The keep count applies to the task's own copies only; the new copy is
// always kept, and hidden leftovers of this task's cut uploads go.
TEST_P(CopiaExterna, RotacaoApenasDasCopiasDaTarefa) {
  const std::vector<std::string> alheios = {"VENDAS_LOJA_20200101_000000.zip", "VENDAS.txt",
                                            "OUTRA_20200101_000000.zip"};
  auto cliente = CriarClienteRemoto(FServidor->Destino("rot"), Rapidas());
  GravarBytes(FLocal / "x", "x");
  for (const auto& nome : alheios) cliente->Enviar(FLocal / "x", nome);
  const std::vector<std::string> copias = {
      "VENDAS_20260101_000000.zip", "VENDAS_20260102_000000.zip", "VENDAS_20260103_000000.zip",
      "VENDAS_20260104_000000.zip"};
  for (const auto& nome : copias) {
    GravarBytes(FLocal / nome, nome);
    const std::string local =
        EnviarCopiaExterna(FServidor->Destino("rot"), FLocal / nome, 2, &CopiaDeVendas, Rapidas());
    EXPECT_TRUE(local.ends_with("rot/" + nome)) << local;
  }
  std::vector<std::string> esperado = alheios;
  esperado.push_back(copias[2]);
  esperado.push_back(copias[3]);
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(FServidor->Arquivos("rot"), esperado);

  // Keep 0: nothing pruned.
  GravarBytes(FLocal / "VENDAS_20260105_000000.zip", "5");
  EnviarCopiaExterna(FServidor->Destino("rot"), FLocal / "VENDAS_20260105_000000.zip", 0,
                     &CopiaDeVendas, Rapidas());
  EXPECT_EQ(FServidor->Arquivos("rot").size(), esperado.size() + 1);
}

// The connection dies half-way (the server is killed with every session it
// serves): the upload fails, and no file is under the copy's final name.
TEST_P(CopiaExterna, ConexaoCortadaNaoDeixaCopiaParcial) {
  auto destino = FServidor->Destino("corte");
  destino.LimiteKBps = 1024;  // about 20 s for the whole file
  const std::string nome = "VENDAS_20260101_000000.zip";
  GravarBytes(FLocal / nome, Aleatorio(20 * 1024 * 1024, 7));
  std::thread corte([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    FServidor->Parar();
  });
  EXPECT_THROW(EnviarCopiaExterna(destino, FLocal / nome, 3, &CopiaDeVendas, Rapidas()), EvmErro);
  corte.join();
  FServidor->Reiniciar();
  for (const auto& arquivo : FServidor->Arquivos("corte")) EXPECT_NE(arquivo, nome);

  // The next run replaces the leftover and removes it when whole.
  destino.LimiteKBps = 0;
  GravarBytes(FLocal / nome, Aleatorio(1000, 8));
  EnviarCopiaExterna(destino, FLocal / nome, 3, &CopiaDeVendas, Rapidas());
  EXPECT_EQ(FServidor->Arquivos("corte"), std::vector<std::string>{nome});
}

TEST_P(CopiaExterna, PedidoDeParadaEncerraSemCopia) {
  auto destino = FServidor->Destino("parar");
  destino.LimiteKBps = 512;
  GravarBytes(FLocal / "a.zip", Aleatorio(4 * 1024 * 1024, 9));
  auto opcoes = Rapidas();
  const auto inicio = std::chrono::steady_clock::now();
  opcoes.Interromper = [&] {
    return std::chrono::steady_clock::now() - inicio > std::chrono::milliseconds(500);
  };
  try {
    CriarClienteRemoto(destino, opcoes)->Enviar(FLocal / "a.zip", "a.zip");
    FAIL() << "no error";
  } catch (const EvmErro& erro) {
    EXPECT_STREQ(erro.what(), "Cópia externa interrompida");
  }
  for (const auto& arquivo : FServidor->Arquivos("parar")) EXPECT_NE(arquivo, "a.zip");
}

INSTANTIATE_TEST_SUITE_P(
    Servidores, CopiaExterna,
    testing::Values(
        TCaso{"SFTP", [] { return std::unique_ptr<TServidorRemoto>(new testes::TServidorSftp); }},
        TCaso{"FTPS", [] { return std::unique_ptr<TServidorRemoto>(new testes::TServidorFtps); }},
        TCaso{"S3", [] { return std::unique_ptr<TServidorRemoto>(new testes::TServidorS3); }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Nome); });

// A peer that cannot prove who it is gets nothing: an SFTP host key other
// than the known one, a host the known-hosts file lacks, a certificate of
// another CA; a wrong password is refused at once, without retries.
TEST(CopiaExternaSeguranca, PeerNaoVerificadoRecusado) {
  TPastaTemporaria local;
  GravarBytes(local / "a.zip", "dados");
  testes::TServidorSftp sftp;
  testes::TServidorFtps ftps;
  testes::TServidorS3 s3;
  struct TRecusa {
    const char* Caso;
    TServidorRemoto* Servidor;
    std::function<void(TDestinoRemoto&)> Alterar;
    const char* Mensagem;
  };
  const std::vector<TRecusa> recusas = {
      {"chave de host alheia", &sftp,
       [&](TDestinoRemoto& d) { d.HostsConhecidos = sftp.HostsConhecidosAlheios(); },
       "a chave do servidor não confere"},
      {"host ausente", &sftp,
       [&](TDestinoRemoto& d) {
         d.HostsConhecidos = local / "vazio";
         GravarBytes(d.HostsConhecidos, "");
       },
       "o servidor não consta do arquivo de hosts conhecidos"},
      {"FTPS, outra CA", &ftps, [&](TDestinoRemoto& d) { d.CertificadosCa = ftps.CaAlheia(); },
       "SSL"},
      {"FTPS, nome fora do certificado", &ftps, [](TDestinoRemoto& d) { d.Servidor = "127.0.0.1"; },
       "SSL"},
      {"S3, nome fora do certificado", &s3, [](TDestinoRemoto& d) { d.Servidor = "127.0.0.1"; },
       "SSL"},
      {"FTPS, senha errada", &ftps, [](TDestinoRemoto& d) { d.Senha = "errada"; }, "Access denied"},
      {"S3, outra CA", &s3, [&](TDestinoRemoto& d) { d.CertificadosCa = ftps.CaAlheia(); }, "SSL"},
  };
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.Caso);
    auto destino = r.Servidor->Destino("seg");
    r.Alterar(destino);
    auto opcoes = Rapidas();
    opcoes.Tentativas = 3;
    opcoes.Espera = std::chrono::seconds(30);  // a retry would time the test out
    try {
      CriarClienteRemoto(destino, opcoes)->Enviar(local / "a.zip", "a.zip");
      ADD_FAILURE() << "accepted";
    } catch (const EvmErro& erro) {
      EXPECT_NE(std::string(erro.what()).find(r.Mensagem), std::string::npos) << erro.what();
      if (destino.Protocolo == TProtocoloRemoto::Ftps) {
        EXPECT_EQ(std::string(erro.what()).find(destino.Senha), std::string::npos);
      }
    }
    EXPECT_TRUE(r.Servidor->Arquivos("seg").empty());
  }
}

}  // namespace
}  // namespace velmarith
