// The one ZIP reader against archives of other writers (Info-ZIP, 7-Zip),
// the schemes and password forms they use, and archives made hostile by
// hand: each fault is refused with a message, never read past.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;

// Every entry of AZip as our reader gives it: name -> content.
std::map<std::string, std::string> LerTudo(const std::string& AZip, const std::string& ASenha) {
  TLeitorZip leitor(AZip, ASenha);
  std::map<std::string, std::string> conteudo;
  for (const auto& e : leitor.Entradas()) {
    auto leitura = leitor.Abrir(e);
    std::string bytes;
    char bloco[4096];
    while (const size_t n = leitura.Ler(bloco, sizeof bloco)) bytes.append(bloco, n);
    conteudo[e.Nome] = bytes;
  }
  return conteudo;
}

std::string MensagemDe(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const EvmErro& e) {
    return e.what();
  }
  return "";
}

struct TFontes {
  testes::TPastaTemporaria P;
  std::map<std::string, std::string> Arquivos = {
      {"texto.sql", std::string(200000, 'x') + "INSERT INTO t VALUES (1);\n"},
      {"aleatorio.bin", testes::BytesAleatorios(300000)},
      {"vazio.txt", ""},
      {"pasta/ação.txt", "acentos"}};
  TFontes() {
    fs::create_directories(P / "origem/pasta");
    for (const auto& [nome, bytes] : Arquivos) testes::GravarBytes(P / ("origem/" + nome), bytes);
  }
};

// Linux tools key the traditional scheme with the UTF-8 bytes the user
// typed; AES is UTF-8 everywhere. Both open with the text the task stores.
TEST(LeitorZip, ArquivosDeOutrosProgramasAbremComASenhaDigitada) {
  struct TCaso {
    const char* Nome;
    std::string Senha;
    std::vector<std::string> Comando;  // run in the source folder; "%z" is the archive
  };
  // 7-Zip writes no ZIP archive with a password that is not ASCII.
  const std::string acentuada = "SênhaÇ1";
  const TCaso casos[] = {
      {"Info-ZIP tradicional", acentuada, {"zip", "-q", "-r", "-P", acentuada, "%z", "."}},
      // Earlier versions of the service keyed the scheme with these bytes.
      {"tradicional em Windows-1252",
       acentuada,
       {"zip", "-q", "-r", "-P", Utf8ParaWindows1252(acentuada), "%z", "."}},
      {"7-Zip tradicional",
       "Senha1",
       {"7zz", "a", "-bd", "-tzip", "-mem=ZipCrypto", "-pSenha1", "%z", "."}},
      {"7-Zip AES-256",
       "Senha1",
       {"7zz", "a", "-bd", "-tzip", "-mem=AES256", "-pSenha1", "%z", "."}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const std::string& senha = caso.Senha;
    TFontes f;
    const std::string zip = f.P / "copia.zip";
    std::vector<std::string> comando = {"env", "-C", f.P / "origem"};
    for (const auto& a : caso.Comando) comando.push_back(a == "%z" ? zip : a);
    auto r = ExecutarPrograma(comando);
    ASSERT_EQ(r.Codigo, 0) << r.Saida;
    auto lido = LerTudo(zip, senha);
    for (const auto& [nome, bytes] : f.Arquivos) {
      SCOPED_TRACE(nome);
      ASSERT_TRUE(lido.contains(nome));
      EXPECT_TRUE(lido[nome] == bytes);
    }
    EXPECT_EQ(MensagemDe([&] { LerTudo(zip, "errada"); }), "Senha do arquivo ZIP incorreta");
    EXPECT_EQ(MensagemDe([&] { LerTudo(zip, ""); }), "O arquivo ZIP está protegido por senha");
  }
}

// A small stored archive written by hand, so each field can be made wrong.
std::string Arquivo(const std::string& ANome, const std::string& ADados, uint32_t ACrc,
                    uint32_t ATamanhoDeclarado, const std::string& AExtraCentral = "") {
  auto u16 = [](std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, static_cast<uint16_t>(v & 0xFFFF));
    u16(s, static_cast<uint16_t>(v >> 16));
  };
  std::string z;
  u32(z, 0x04034b50);
  u16(z, 10), u16(z, 0), u16(z, 0), u16(z, 0), u16(z, 0x21);
  u32(z, ACrc), u32(z, static_cast<uint32_t>(ADados.size())), u32(z, ATamanhoDeclarado);
  u16(z, static_cast<uint16_t>(ANome.size())), u16(z, 0);
  z += ANome + ADados;
  const auto central = static_cast<uint32_t>(z.size());
  u32(z, 0x02014b50);
  u16(z, 0x031E), u16(z, 10), u16(z, 0), u16(z, 0), u16(z, 0), u16(z, 0x21);
  u32(z, ACrc), u32(z, static_cast<uint32_t>(ADados.size())), u32(z, ATamanhoDeclarado);
  u16(z, static_cast<uint16_t>(ANome.size())), u16(z, static_cast<uint16_t>(AExtraCentral.size()));
  u16(z, 0), u16(z, 0), u16(z, 0);
  u32(z, 0100644u << 16), u32(z, 0);
  z += ANome + AExtraCentral;
  const auto tamanhoCentral = static_cast<uint32_t>(z.size() - central);
  u32(z, 0x06054b50);
  u16(z, 0), u16(z, 0), u16(z, 1), u16(z, 1);
  u32(z, tamanhoCentral), u32(z, central), u16(z, 0);
  return z;
}

TEST(LeitorZip, ArquivosDanificadosOuHostisSaoRecusados) {
  testes::TPastaTemporaria p;
  const std::string dados = "conteúdo da entrada";
  const uint32_t crc = 0x4EED3BF9u;  // of dados
  {
    testes::GravarBytes(p / "bom.zip",
                        Arquivo("a.txt", dados, crc, static_cast<uint32_t>(dados.size())));
    auto r = ExecutarPrograma({"unzip", "-t", p / "bom.zip"});
    ASSERT_EQ(r.Codigo, 0) << "the fixture itself must be sound: " << r.Saida;
    EXPECT_EQ(LerTudo(p / "bom.zip", "")["a.txt"], dados);
  }
  const std::string bom = Arquivo("a.txt", dados, crc, static_cast<uint32_t>(dados.size()));
  struct TCaso {
    const char* Nome;
    std::string Bytes;
    const char* Mensagem;  // part of the message
  };
  std::string centralFora = bom;
  centralFora[centralFora.size() - 3] = '\x7F';  // central directory's offset past the end
  std::string localTrocado = bom;
  localTrocado[0] = 'X';
  const TCaso casos[] = {
      {"texto comum", "isto não é um arquivo ZIP, é texto comum e longo o bastante",
       "não é um arquivo ZIP"},
      {"cortado ao meio", bom.substr(0, bom.size() / 2), "não é um arquivo ZIP"},
      {"diretório central fora do arquivo", centralFora, "diretório central fora do arquivo"},
      {"cabeçalho local danificado", localTrocado, "cabeçalho local danificado"},
      {"CRC errado", Arquivo("a.txt", dados, crc ^ 1, static_cast<uint32_t>(dados.size())),
       "soma de verificação"},
      // Declares fewer bytes than it holds: never more than declared comes out.
      {"maior que o declarado", Arquivo("a.txt", dados, crc, 3), "tamanho não confere"},
      {"menor que o declarado", Arquivo("a.txt", dados, crc, 4000000), "tamanho não confere"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    testes::GravarBytes(p / "hostil.zip", caso.Bytes);
    const std::string mensagem = MensagemDe([&] { LerTudo(p / "hostil.zip", ""); });
    EXPECT_NE(mensagem.find(caso.Mensagem), std::string::npos) << mensagem;
  }
}

// The time and owner fields are untrusted too: one cut short or malformed
// is passed over (the MS-DOS time stands), never read past; one whose length
// runs past the extra area is refused.
TEST(LeitorZip, CamposDeHoraEDonoMalFormadosNaoSaoLidosAlemDoFim) {
  testes::TPastaTemporaria p;
  const std::string dados = "conteúdo da entrada";
  const uint32_t crc = 0x4EED3BF9u;
  const std::time_t dos = [] {  // the fixture's MS-DOS time 0x0021: 1980-01-01 00:00:00, local
    std::tm t{};
    t.tm_year = 80, t.tm_mday = 1, t.tm_isdst = -1;
    return std::mktime(&t);
  }();
  struct TCaso {
    const char* Nome;
    std::string Extra;
    std::time_t Hora;  // what the reader gives
    bool Dono;
    const char* Mensagem;  // part of the refusal; "" when read
  };
  using namespace std::string_literals;
  const TCaso casos[] = {
      {"hora exata", "UT\x05\x00\x01\x41\x0E\x2F\x0A"s, 170856001, false, ""},
      // The high bit beside an MS-DOS date before 2038 is a time before 1970.
      {"hora negativa", "UT\x05\x00\x01\x03\x76\x7A\x96"s,
       static_cast<std::time_t>(static_cast<int32_t>(0x967A7603u)), false, ""},
      {"hora anunciada sem os bytes", "UT\x01\x00\x01"s, dos, false, ""},
      {"hora sem a marca de modificação", "UT\x05\x00\x02\x41\x0E\x2F\x0A"s, dos, false, ""},
      {"dono completo", "ux\x0B\x00\x01\x04\xE8\x03\x00\x00\x04\xE9\x03\x00\x00"s, dos, true, ""},
      {"dono com tamanho de id maior que o campo", "ux\x04\x00\x01\xC8\x01\x02"s, dos, false, ""},
      {"dono de versão desconhecida", "ux\x03\x00\x02\x01\x05"s, dos, false, ""},
      {"dono sem o gid", "ux\x06\x00\x01\x04\xE8\x03\x00\x00"s, dos, false, ""},
      {"campo que passa do fim", "UT\x40\x00\x01\x41\x0E"s, 0, false, "campo extra incompleto"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    testes::GravarBytes(p / "extra.zip", Arquivo("a.txt", dados, crc,
                                                 static_cast<uint32_t>(dados.size()), caso.Extra));
    if (*caso.Mensagem) {
      const std::string mensagem = MensagemDe([&] { TLeitorZip leitor(p / "extra.zip", ""); });
      EXPECT_NE(mensagem.find(caso.Mensagem), std::string::npos) << mensagem;
      continue;
    }
    TLeitorZip leitor(p / "extra.zip", "");
    ASSERT_EQ(leitor.Entradas().size(), 1u);
    const TEntradaZip& e = leitor.Entradas()[0];
    EXPECT_EQ(e.Modificado, caso.Hora);
    EXPECT_EQ(e.TemDono, caso.Dono);
    if (caso.Dono) {
      EXPECT_EQ(std::pair(e.Uid, e.Gid), std::pair(1000u, 1001u));
    }
    EXPECT_EQ(LerTudo(p / "extra.zip", "")["a.txt"], dados);
  }
}

}  // namespace
}  // namespace velmarith
