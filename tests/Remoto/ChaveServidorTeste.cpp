// The SFTP server's host key against a real sshd holding ed25519, ECDSA and
// RSA keys: known_hosts files as ssh-keyscan writes them (RSA first), one
// type at a time, missing, empty or naming another host; the key taken for
// an administrator to confirm, its fingerprint as ssh-keygen prints it, and
// the line that adds it. Also: a key's passphrase never goes to the server
// as a password.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ServidoresRemotos.h"
#include "Plataforma/Erros.h"
#include "Remoto/ChaveServidor.h"
#include "Remoto/CopiaExterna.h"

namespace velmarith {
namespace {

using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

TOpcoesEnvio Rapidas() {
  TOpcoesEnvio opcoes;
  opcoes.Tentativas = 3;
  opcoes.Espera = std::chrono::seconds(30);  // a retry would time the test out
  return opcoes;
}

bool Qualquer(const std::string&) { return false; }

std::string Varredura(int APorta, const std::string& ATipos) {
  const auto r =
      ExecutarPrograma({"ssh-keyscan", "-p", std::to_string(APorta), "-t", ATipos, "127.0.0.1"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida;
  // Without ssh-keyscan's comments ("# 127.0.0.1:PORT SSH-2.0-..."), which
  // it writes to stderr.
  std::istringstream linhas(r.Saida);
  std::string chaves;
  for (std::string linha; std::getline(linhas, linha);)
    if (!linha.starts_with('#')) chaves += linha + "\n";
  return chaves;
}

class ChaveServidor : public testing::Test {
 protected:
  TPastaTemporaria FLocal;
  testes::TServidorSftp FServidor{{"rsa", "ecdsa", "ed25519"}};

  void SetUp() override { GravarBytes(FLocal / "a.zip", "dados"); }
  TDestinoRemoto Destino(const std::string& AHosts) const {
    auto destino = FServidor.Destino("fora");
    destino.HostsConhecidos = AHosts;
    return destino;
  }
  std::string Enviar(const std::string& AHosts) {
    try {
      EnviarCopiaExterna(Destino(AHosts), FLocal / "a.zip", 0, &Qualquer, Rapidas());
      return "";
    } catch (const EvmErro& erro) {
      return erro.what();
    }
  }
};

// Whatever the order and whichever subset of the server's keys the file
// lists, the copy goes: the client offers the types the file has.
TEST_F(ChaveServidor, HostsConhecidosDoSshKeyscanEmQualquerOrdem) {
  const int porta = FServidor.Porta();
  // The order ssh-keyscan's replies came in here: RSA first.
  const std::string todos =
      Varredura(porta, "rsa") + Varredura(porta, "ecdsa") + Varredura(porta, "ed25519");
  const std::vector<std::pair<const char*, std::string>> arquivos = {
      {"ssh-keyscan, RSA primeiro", todos},
      {"ssh-keyscan, ed25519 por último",
       Varredura(porta, "rsa,ecdsa") + Varredura(porta, "ed25519")},
      {"só ECDSA", Varredura(porta, "ecdsa")},
      {"só ed25519", Varredura(porta, "ed25519")},
      {"RSA e ECDSA", Varredura(porta, "rsa") + Varredura(porta, "ecdsa")},
  };
  for (const auto& [caso, conteudo] : arquivos) {
    SCOPED_TRACE(caso);
    GravarBytes(FLocal / "known_hosts", conteudo);
    EXPECT_EQ(Enviar(FLocal / "known_hosts"), "");
  }
  // Hashed names (ssh-keygen -H), as ssh writes with HashKnownHosts.
  GravarBytes(FLocal / "known_hosts", Varredura(porta, "rsa,ed25519"));
  ASSERT_EQ(ExecutarPrograma({"ssh-keygen", "-H", "-f", FLocal / "known_hosts"}).Codigo, 0);
  EXPECT_EQ(LerBytes(FLocal / "known_hosts").find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(Enviar(FLocal / "known_hosts"), "");
}

// What cannot work is named: the file (missing, empty, without this server)
// and, for an RSA-only file this client cannot use with OpenSSH 8.8+, what
// to add. None is retried.
TEST_F(ChaveServidor, ArquivoInutilNomeadoNoErro) {
  const std::string arquivo = FLocal / "known_hosts";
  struct TCaso {
    const char* Nome;
    const char* Conteudo;  // nullptr: no file
    std::string Esperado;
  };
  const std::vector<TCaso> casos = {
      {"ausente", nullptr, "o arquivo de hosts conhecidos " + arquivo + " não existe"},
      {"vazio", "", "o arquivo de hosts conhecidos " + arquivo + " está vazio"},
      {"só comentários", "# nada\n\n", "o arquivo de hosts conhecidos " + arquivo + " está vazio"},
      {"outro host", "[10.0.0.1]:22 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOtU8YQ5\n",
       "o servidor [127.0.0.1]:" + std::to_string(FServidor.Porta()) +
           " não consta do arquivo de hosts conhecidos " + arquivo},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    std::filesystem::remove(arquivo);
    if (caso.Conteudo) GravarBytes(arquivo, caso.Conteudo);
    const std::string erro = Enviar(arquivo);
    EXPECT_NE(erro.find(caso.Esperado), std::string::npos) << erro;
  }
  GravarBytes(arquivo, Varredura(FServidor.Porta(), "rsa"));
  const std::string erro = Enviar(arquivo);
  EXPECT_NE(erro.find("não aceitou nenhum dos tipos de chave listados para ele em " + arquivo +
                      " (ssh-rsa)"),
            std::string::npos)
      << erro;
  EXPECT_NE(erro.find("ssh-ed25519 ou ecdsa"), std::string::npos) << erro;
}

// The key the server shows, as the administrator compares it with the
// server's (ssh-keygen -l); confirmed, its line makes the next copy go. A
// different key listed for the server is never replaced by confirmation.
TEST_F(ChaveServidor, ChaveDesconhecidaMostradaEAcrescentada) {
  const std::string arquivo = FLocal / "known_hosts";
  const auto destino = Destino(arquivo);
  // No file yet: the server's own choice of key.
  const TChaveServidor chave = ConsultarChaveServidor(destino, Rapidas());
  EXPECT_EQ(chave.Situacao, TSituacaoChave::Desconhecida);
  std::string tipo = chave.Tipo == "ssh-ed25519" ? "ed25519"
                     : chave.Tipo == "ssh-rsa"   ? "rsa"
                                                 : "ecdsa";
  const auto impressao = ExecutarPrograma(
      {"ssh-keygen", "-l", "-E", "sha256", "-f", FServidor.ChavePublicaHost(tipo)});
  ASSERT_EQ(impressao.Codigo, 0);
  EXPECT_NE(impressao.Saida.find(" " + chave.ImpressaoDigital + " "), std::string::npos)
      << impressao.Saida << " / " << chave.ImpressaoDigital;
  EXPECT_NE(LerBytes(FServidor.ChavePublicaHost(tipo)).find(chave.Tipo + " " + chave.Chave + " "),
            std::string::npos);

  RegistrarChaveServidor(destino, chave);
  EXPECT_EQ(LerBytes(arquivo), "[127.0.0.1]:" + std::to_string(FServidor.Porta()) + " " +
                                   chave.Tipo + " " + chave.Chave + "\n");
  EXPECT_EQ(Enviar(arquivo), "");
  // ssh itself accepts the line.
  const auto ssh =
      ExecutarPrograma({"ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                        "UserKnownHostsFile=" + arquivo, "-i", destino.ChavePrivada, "-p",
                        std::to_string(FServidor.Porta()), destino.Usuario + "@127.0.0.1", "true"});
  EXPECT_EQ(ssh.Codigo, 0) << ssh.Saida;
  EXPECT_EQ(ConsultarChaveServidor(destino, Rapidas()).Situacao, TSituacaoChave::Conhecida);
  EXPECT_THROW(RegistrarChaveServidor(destino, chave), EvmErro);

  // Another key of the same type listed: the server's differs, and stays
  // refused.
  ASSERT_EQ(
      ExecutarPrograma({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", FLocal / "outra"})
          .Codigo,
      0);
  const std::string outra = LerBytes(FLocal / "outra.pub");
  GravarBytes(arquivo, "[127.0.0.1]:" + std::to_string(FServidor.Porta()) + " " +
                           outra.substr(0, outra.rfind(' ')) + "\n");
  const TChaveServidor alheia = ConsultarChaveServidor(destino, Rapidas());
  EXPECT_EQ(alheia.Situacao, TSituacaoChave::Divergente);
  EXPECT_THROW(RegistrarChaveServidor(destino, alheia), EvmErro);
  const std::string erro = Enviar(arquivo);
  EXPECT_NE(erro.find("a chave do servidor não confere com a registrada no arquivo de hosts "
                      "conhecidos " +
                      arquivo + " (o servidor apresentou " + alheia.Tipo + " " +
                      alheia.ImpressaoDigital + ")"),
            std::string::npos)
      << erro;
}

// With a private key the password field is its passphrase: it opens the key
// and is never tried as the account's password, even when the key is
// refused and the server takes passwords.
TEST(ChaveServidorFrase, FraseDaChaveNuncaVaiComoSenha) {
  TPastaTemporaria local;
  testes::TServidorSftp servidor({"ed25519"}, true);
  const std::string frase = "frase-secreta-da-chave";
  ASSERT_EQ(ExecutarPrograma(
                {"ssh-keygen", "-q", "-t", "ed25519", "-N", frase, "-f", local / "chave_com_frase"})
                .Codigo,
            0);
  GravarBytes(local / "a.zip", "dados");
  auto destino = servidor.Destino("fora");
  destino.ChavePrivada = local / "chave_com_frase";  // not in authorized_keys
  destino.Senha = frase;
  EXPECT_THROW(EnviarCopiaExterna(destino, local / "a.zip", 0, &Qualquer, Rapidas()), EvmErro);
  const std::string registro = servidor.Registro();
  EXPECT_NE(registro.find("Connection closed by authenticating user"), std::string::npos)
      << registro;
  EXPECT_EQ(registro.find("password"), std::string::npos) << registro;
  EXPECT_EQ(registro.find("keyboard-interactive"), std::string::npos) << registro;

  // The same key, listed: the passphrase opens it and the copy goes.
  const std::string autorizadas =
      std::filesystem::path(servidor.Destino("").ChavePrivada).parent_path() / "authorized_keys";
  GravarBytes(autorizadas, LerBytes(autorizadas) + LerBytes(local / "chave_com_frase.pub"));
  EnviarCopiaExterna(destino, local / "a.zip", 0, &Qualquer, Rapidas());
  EXPECT_EQ(servidor.Arquivos("fora"), std::vector<std::string>{"a.zip"});
}

}  // namespace
}  // namespace velmarith
