// known_hosts lines against OpenSSH's own reader (ssh-keygen -F) and writer
// (ssh-keygen -H for hashed names), and fingerprints against ssh-keygen -l.
#include <gtest/gtest.h>

#include <chrono>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Remoto/HostsConhecidos.h"

namespace velmarith::remoto {
namespace {

using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

class HostsConhecidos : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        ExecutarPrograma({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", P / "k"}).Codigo, 0);
    const std::string pub = LerBytes(P / "k.pub");
    Chave = pub.substr(pub.find(' ') + 1);
    Chave = Chave.substr(0, Chave.find(' '));
  }
  // Whether ssh-keygen -F finds the name in the file.
  bool OpenSshAcha(const std::string& ANome, const std::string& AArquivo) {
    return ExecutarPrograma({"ssh-keygen", "-F", ANome, "-f", AArquivo}).Codigo == 0;
  }
  TPastaTemporaria P;
  std::string Chave;
};

// The same answer as OpenSSH for names, ports, patterns and negations, and
// nothing from lines that are not a host's key.
TEST_F(HostsConhecidos, MesmasChavesQueOOpenSsh) {
  struct TCaso {
    const char* Hosts;  // the line's first field
    const char* Servidor;
    int Porta;
    bool Lista;
  };
  const TCaso casos[] = {
      {"127.0.0.1", "127.0.0.1", 22, true},
      {"127.0.0.1", "127.0.0.1", 2222, false},
      {"[127.0.0.1]:2222", "127.0.0.1", 2222, true},
      {"[127.0.0.1]:2222", "127.0.0.1", 22, false},
      {"[127.0.0.1]:2222", "127.0.0.1", 22222, false},
      {"SERVIDOR.Exemplo", "servidor.exemplo", 22, true},
      {"servidor.exemplo", "SERVIDOR.EXEMPLO", 22, true},
      {"*.exemplo.com.br,!mau.exemplo.com.br", "bom.exemplo.com.br", 22, true},
      {"*.exemplo.com.br,!mau.exemplo.com.br", "mau.exemplo.com.br", 22, false},
      {"!mau.exemplo.com.br,*.exemplo.com.br", "mau.exemplo.com.br", 22, false},
      {"[srv?]:2200", "srv1", 2200, true},
      {"[srv?]:2200", "srv10", 2200, false},
      {"outro,127.0.0.1", "127.0.0.1", 22, true},
      {"127.0.0.10", "127.0.0.1", 22, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.Hosts) + " / " + c.Servidor + ":" + std::to_string(c.Porta));
    const std::string linha = std::string(c.Hosts) + " ssh-ed25519 " + Chave + "\n";
    GravarBytes(P / "kh", linha);
    const auto chaves = ChavesDoHost(linha, c.Servidor, c.Porta);
    EXPECT_EQ(!chaves.empty(), c.Lista);
    // ssh-keygen -F matches as ssh does (it takes the name in lower case).
    std::string nome = NomeHostConhecido(c.Servidor, c.Porta);
    EXPECT_EQ(OpenSshAcha(nome, P / "kh"), c.Lista);
    if (!chaves.empty()) {
      EXPECT_EQ(chaves[0].Tipo, "ssh-ed25519");
      EXPECT_EQ(chaves[0].Chave, Chave);
    }
  }
}

TEST_F(HostsConhecidos, LinhasQueNaoSaoChaveDoHostIgnoradas) {
  const std::string lixo[] = {
      "@cert-authority * ssh-ed25519 " + Chave,
      "@revoked 127.0.0.1 ssh-ed25519 " + Chave,
      "# 127.0.0.1 ssh-ed25519 " + Chave,
      "127.0.0.1 ssh-ed25519",
      "127.0.0.1",
      "127.0.0.1 ssh-ed25519 !!!!naobase64!!!!",
      "127.0.0.1 ssh-ed25519 QUJD=",  // bad padding length
      "|1|lixo|x ssh-ed25519 " + Chave,
      "|1| ssh-ed25519 " + Chave,
      "|1|||| ssh-ed25519 " + Chave,
      std::string("127.0.0.1\0 ssh-ed25519 ", 23) + Chave,
      // Base64 OpenSSH refuses: "=" inside the key or first, bits left over.
      "127.0.0.1 ssh-ed25519 " + Chave.substr(0, 30) + "=" + Chave.substr(31),
      "127.0.0.1 ssh-ed25519 =" + Chave.substr(1),
      "127.0.0.1 ssh-ed25519 QR==",
  };
  for (const auto& linha : lixo) {
    SCOPED_TRACE(linha);
    EXPECT_TRUE(ChavesDoHost(linha + "\n", "127.0.0.1", 22).empty());
  }
  EXPECT_FALSE(TemAlgumaChave("# só comentário\n\n@revoked x ssh-ed25519 " + Chave + "\n"));
  EXPECT_TRUE(TemAlgumaChave("outro ssh-ed25519 " + Chave + "\r\n"));
  // What the fuzzer found: a key with "=" in the middle taken as 3 bytes.
  const std::string achado = "\xff = o=BB";
  EXPECT_TRUE(ChavesDoHost(achado, "\xff", 22).empty());
  EXPECT_FALSE(TemAlgumaChave(achado));
}

// A pattern built to make a backtracking matcher take exponential time.
TEST_F(HostsConhecidos, PadraoHostilNaoTrava) {
  std::string padrao;
  for (int i = 0; i < 200; ++i) padrao += "*a";
  padrao += "*b";
  const std::string nome(5000, 'a');
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(ChavesDoHost(padrao + " ssh-ed25519 " + Chave + "\n", nome, 22).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
}

// Names hashed by ssh-keygen -H, as ssh writes them with HashKnownHosts.
TEST_F(HostsConhecidos, NomesComHash) {
  GravarBytes(P / "kh",
              "127.0.0.1 ssh-ed25519 " + Chave + "\n[127.0.0.1]:2222 ssh-ed25519 " + Chave + "\n");
  ASSERT_EQ(ExecutarPrograma({"ssh-keygen", "-H", "-f", P / "kh"}).Codigo, 0);
  const std::string conteudo = LerBytes(P / "kh");
  ASSERT_EQ(conteudo.find("127.0.0.1"), std::string::npos) << conteudo;
  EXPECT_EQ(ChavesDoHost(conteudo, "127.0.0.1", 22).size(), 1u);
  EXPECT_EQ(ChavesDoHost(conteudo, "127.0.0.1", 2222).size(), 1u);
  EXPECT_TRUE(ChavesDoHost(conteudo, "127.0.0.1", 2223).empty());
  EXPECT_TRUE(ChavesDoHost(conteudo, "127.0.0.2", 22).empty());
}

TEST_F(HostsConhecidos, ImpressaoDigitalComoOSshKeygen) {
  const auto r = ExecutarPrograma({"ssh-keygen", "-l", "-E", "sha256", "-f", P / "k.pub"});
  ASSERT_EQ(r.Codigo, 0);
  const std::string blob = DeBase64(Chave);
  EXPECT_EQ(TipoDaChave(blob), "ssh-ed25519");
  EXPECT_NE(r.Saida.find(" " + ImpressaoDigital(blob) + " "), std::string::npos) << r.Saida;
  // Known answer: the SHA-256 of "abc", unpadded base64.
  EXPECT_EQ(ImpressaoDigital("abc"), "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0");
  for (const std::string bytes : {"", "a", "ab", "abc", "abcd", "abcde"})
    EXPECT_EQ(DeBase64(Base64(bytes)), bytes) << bytes;
  for (const std::string texto : {"o=BB", "=AAA", "A===", "====", "QR==", "QUI=A===", " QQ=="})
    EXPECT_EQ(DeBase64(texto), "") << texto;
  EXPECT_EQ(TipoDaChave(std::string("\0\0\0\xff", 4) + "x"), "");
  EXPECT_EQ(TipoDaChave("\x7f"), "");
}

TEST_F(HostsConhecidos, OfertaNaOrdemDoCliente) {
  const std::vector<TChaveHost> chaves = {{"ssh-rsa", "1"},
                                          {"sk-ssh-ed25519@openssh.com", "2"},
                                          {"ecdsa-sha2-nistp384", "3"},
                                          {"ssh-ed25519", "4"},
                                          {"ssh-rsa", "5"},
                                          {"ecdsa-sha2-nistp256", "6"}};
  std::string ordem;
  for (const auto& c : OrdenarParaOferta(chaves)) ordem += c.Chave;
  EXPECT_EQ(ordem, "463152");
  EXPECT_EQ(LinhasHostsConhecidos("Servidor", 2222, {{"ssh-ed25519", Chave}}),
            "[servidor]:2222 ssh-ed25519 " + Chave + "\n");
  EXPECT_EQ(LinhasHostsConhecidos("servidor", 22, {{"ssh-ed25519", Chave}}),
            "servidor ssh-ed25519 " + Chave + "\n");
}

}  // namespace
}  // namespace velmarith::remoto
