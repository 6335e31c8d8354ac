// Off-site copies against real servers: OpenSSH's sshd, ProFTPD with TLS
// and s3rver over HTTPS, each started by the test on a loopback port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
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
  // For the login alone: FTPS asks for it (ProFTPD's umask gives 0644).
  const std::string caminho = FServidor->CaminhoArquivo("copias/erp", "pequeno.zip");
  if (!caminho.empty()) {
    EXPECT_EQ(std::filesystem::status(caminho).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  std::vector<std::string> listados;
  for (const auto& a : cliente->Listar()) listados.push_back(a.Nome);
  std::sort(listados.begin(), listados.end());
  EXPECT_EQ(listados, FServidor->Arquivos("copias/erp"));
}

// The keep count applies to the task's own copies only; the new copy is
// always kept, and hidden leftovers of this task's cut uploads go (the
// listing must show dot files: plain FTP listings hide them).
TEST_P(CopiaExterna, RotacaoApenasDasCopiasDaTarefa) {
  const std::vector<std::string> alheios = {"VENDAS_LOJA_20200101_000000.zip", "VENDAS.txt",
                                            "OUTRA_20200101_000000.zip",
                                            ".OUTRA_20200101_000000.zip.parcial"};
  auto cliente = CriarClienteRemoto(FServidor->Destino("rot"), Rapidas());
  GravarBytes(FLocal / "x", "x");
  for (const auto& nome : alheios) cliente->Enviar(FLocal / "x", nome);
  cliente->Enviar(FLocal / "x", ".VENDAS_20251231_000000.zip.parcial");
  bool sobraListada = false;
  for (const auto& a : cliente->Listar())
    sobraListada |= a.Nome == ".VENDAS_20251231_000000.zip.parcial" && a.Tamanho == 1;
  EXPECT_TRUE(sobraListada);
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

// Retention by age over the remote folder, with what each copy needs taken
// from the local copies of the same names: 01/03 full, 02 and 03
// increments on it; 08 full, 09 and 10 (the new one) increments on it;
// 15/02 full; 20/02 is there only remotely (its local twin is gone). Daily
// 2 and monthly 2 keep 10, 09 and 20/02; 10 needs 08, and 20/02 may need
// anything back to the full of 15/02. Without local copies (a database
// task) no copy needs another.
TEST_P(CopiaExterna, RetencaoPorIdadeGuardaOQueOsPontosMantidosUsam) {
  auto Nome = [](const char* AData) { return std::string("VENDAS_2026") + AData + "_000000.zip"; };
  const std::vector<TPontoRestauracao> locais = {
      {Nome("0215"), CriarDataHora(2026, 2, 15), {}},
      {Nome("0301"), CriarDataHora(2026, 3, 1), {}},
      {Nome("0302"), CriarDataHora(2026, 3, 2), {Nome("0301")}},
      {Nome("0303"), CriarDataHora(2026, 3, 3), {Nome("0301"), Nome("0302")}},
      {Nome("0308"), CriarDataHora(2026, 3, 8), {}},
      {Nome("0309"), CriarDataHora(2026, 3, 9), {Nome("0308")}},
      {Nome("0310"), CriarDataHora(2026, 3, 10), {Nome("0308"), Nome("0309")}}};
  struct Caso {
    const char* Rotulo;
    TCopiasLocais Locais;
    std::vector<std::string> Ficam;
  };
  const Caso casos[] = {
      {"tarefa de arquivos",
       locais,
       {Nome("0215"), Nome("0220"), Nome("0308"), Nome("0309"), Nome("0310")}},
      {"tarefa de banco de dados", std::nullopt, {Nome("0220"), Nome("0309"), Nome("0310")}},
  };
  GravarBytes(FLocal / "x", "x");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Rotulo);
    const std::string pasta = std::string("ret") + (c.Locais ? "a" : "b");
    auto cliente = CriarClienteRemoto(FServidor->Destino(pasta), Rapidas());
    cliente->Enviar(FLocal / "x", "VENDAS.txt");
    cliente->Enviar(FLocal / "x", Nome("0220"));
    for (const auto& ponto : locais) cliente->Enviar(FLocal / "x", ponto.Nome);
    RodarCopiasRemotas(*cliente, Nome("0310"), {{0, {2, 0, 2, 0}}, c.Locais}, &CopiaDeVendas);
    std::vector<std::string> esperado = c.Ficam;
    esperado.push_back("VENDAS.txt");
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(FServidor->Arquivos(pasta), esperado);
  }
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

// A small file system mounted over a folder for the test's life (root
// only); it takes the owner of the folder above it.
class TDiscoPequeno {
 public:
  TDiscoPequeno(const std::string& APasta, const std::string& ATamanho) : FPasta(APasta) {
    std::filesystem::create_directories(APasta);
    const auto dono = testes::ExecutarPrograma(
        {"stat", "-c", "%u:%g", std::filesystem::path(APasta).parent_path()});
    const auto montagem = testes::ExecutarPrograma(
        {"mount", "-t", "tmpfs", "-o", "size=" + ATamanho + ",mode=0755", "tmpfs", APasta});
    Erro = montagem.Codigo == 0 ? "" : montagem.Saida;
    if (Erro.empty()) {
      testes::ExecutarPrograma({"chown", dono.Saida.substr(0, dono.Saida.find('\n')), APasta});
    }
  }
  ~TDiscoPequeno() {
    if (Erro.empty()) testes::ExecutarPrograma({"umount", FPasta});
  }
  std::string Erro;

 private:
  std::string FPasta;
};

// The server's disk fills during the upload: named as such, not retried
// (a retry would time the test out), and the partial is removed.
TEST_P(CopiaExterna, DiscoCheioNoServidorNomeadoSemRepetir) {
  if (::getuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string arquivoNoDisco = FServidor->CaminhoArquivo("cheio", "x");
  if (arquivoNoDisco.empty())
    GTEST_SKIP() << "s3rver never reports a full store (HTTP 507, InsufficientStorage)";
  TDiscoPequeno disco(std::filesystem::path(arquivoNoDisco).parent_path(), "1m");
  if (!disco.Erro.empty()) GTEST_SKIP() << "mount -t tmpfs refused: " << disco.Erro;
  const std::string nome = "VENDAS_20260101_000000.zip";
  GravarBytes(FLocal / nome, Aleatorio(3 * 1024 * 1024, 11));
  auto opcoes = Rapidas();
  opcoes.Tentativas = 3;
  opcoes.Espera = std::chrono::seconds(30);
  try {
    EnviarCopiaExterna(FServidor->Destino("cheio"), FLocal / nome, 2, &CopiaDeVendas, opcoes);
    FAIL() << "no error";
  } catch (const EvmErro& erro) {
    EXPECT_NE(std::string(erro.what()).find("o servidor remoto não tem espaço para a cópia"),
              std::string::npos)
        << erro.what();
  }
  EXPECT_TRUE(FServidor->Arquivos("cheio").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Servidores, CopiaExterna,
    testing::Values(
        TCaso{"SFTP", [] { return std::unique_ptr<TServidorRemoto>(new testes::TServidorSftp); }},
        TCaso{"FTPS", [] { return std::unique_ptr<TServidorRemoto>(new testes::TServidorFtps); }},
        TCaso{"vsftpd",
              [] { return std::unique_ptr<TServidorRemoto>(new testes::TServidorVsftpd); }},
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
       "está vazio"},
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
