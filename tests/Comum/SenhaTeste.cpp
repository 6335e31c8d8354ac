// Scrambled passwords: every byte value survives, and the check refuses
// exactly what the INI file could not give back.
#include <gtest/gtest.h>

#include "Apoio/PastaTemporaria.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

// Every one of the 256 Windows-1252 byte values is turned into UTF-8, scrambled and descrambled.
// The scrambled text must differ from the input, come back exactly, and still be one Windows-1252
// character, so scrambling maps one code-page character onto another.
TEST(Senha, TodoByteSobreviveAoEmbaralhamento) {
  for (int b = 0; b < 256; ++b) {
    const std::string texto = Windows1252ParaUtf8(std::string(1, static_cast<char>(b)));
    const std::string embaralhado = TvmUtil::EncodeString(texto);
    EXPECT_NE(embaralhado, texto);
    EXPECT_EQ(TvmUtil::DecodeString(embaralhado), texto) << "byte " << b;
    EXPECT_EQ(Utf8ParaWindows1252(embaralhado).size(), 1u);
  }
  // Empty text stays empty in both directions.
  EXPECT_EQ(TvmUtil::EncodeString(""), "");
  EXPECT_EQ(TvmUtil::DecodeString(""), "");
}

TEST(Senha, SenhasDoTecladoEAcentuadasVoltamDoArquivoIguais) {
  std::vector<std::string> caracteres;
  // Printable ASCII, 0x20 to 0x7E, then a fixed list of code-page bytes above 0x7F converted to
  // UTF-8.
  for (int b = 0x20; b < 0x7F; ++b) caracteres.emplace_back(1, static_cast<char>(b));
  for (const unsigned char b :
       std::string("\xC0\xC1\xC2\xC3\xC7\xC9\xCA\xCD\xD3\xD4\xD5\xDA"
                   "\xE0\xE1\xE2\xE3\xE7\xE9\xEA\xED\xF3\xF4\xF5\xFA\xFC")) {
    caracteres.push_back(Windows1252ParaUtf8(std::string(1, static_cast<char>(b))));
  }
  std::string todas;
  for (const auto& c : caracteres) todas += c;
  testes::TPastaTemporaria pasta;
  // The writer stays open across passwords, while each read opens a new TIniFile on the same path,
  // so every comparison goes through what the file holds.
  TIniFile ini(pasta / "tarefas.ini");
  // Each character alone and between blanks (they land at the value's ends),
  // and all of them at once.
  std::vector<std::string> senhas{todas};
  for (const auto& c : caracteres) {
    senhas.push_back(c);
    senhas.push_back(" " + c + " ");
  }
  for (const auto& senha : senhas) {
    // Every password tried must pass the check first, so the round trip only covers values the
    // check accepts.
    ASSERT_TRUE(TvmUtil::SenhaArmazenavel(senha)) << senha;
    ini.WriteString("S", "senha", TvmUtil::EncodeString(senha));
    ASSERT_EQ(TvmUtil::DecodeString(TIniFile(pasta / "tarefas.ini").ReadString("S", "senha", "")),
              senha);
  }
}

TEST(Senha, RecusaOQueOArquivoNaoDevolveria) {
  const int k = TvmUtil::ChaveEmbaralhamento();
  // queViraria gives the character whose scrambled form would be AByte, by taking the key off
  // modulo 256.
  auto queViraria = [k](unsigned char AByte) {
    return Windows1252ParaUtf8(std::string(1, static_cast<char>((AByte - k) & 0xFF)));
  };
  // A line break or NUL anywhere in the scrambled value is refused.
  EXPECT_FALSE(TvmUtil::SenhaArmazenavel("a" + queViraria('\n') + "b"));
  EXPECT_FALSE(TvmUtil::SenhaArmazenavel("a" + queViraria('\r')));
  EXPECT_FALSE(TvmUtil::SenhaArmazenavel(std::string("a") + queViraria('\0')));
  // A scrambled value that starts with a blank is refused, and so is one wrapped in quotes at both
  // ends. A quote at the start alone is accepted.
  EXPECT_FALSE(TvmUtil::SenhaArmazenavel(queViraria(' ') + "abc"));
  EXPECT_FALSE(TvmUtil::SenhaArmazenavel(queViraria('"') + "abc" + queViraria('"')));
  EXPECT_TRUE(TvmUtil::SenhaArmazenavel(queViraria('"') + "abc"));
  // Text outside Windows-1252 fails the check, and the validating variant throws EvmErro for it
  // while accepting accented text.
  EXPECT_FALSE(TvmUtil::SenhaArmazenavel("日本"));  // outside the code page
  EXPECT_THROW(TvmUtil::ValidarSenhaArmazenavel("日本"), EvmErro);
  EXPECT_NO_THROW(TvmUtil::ValidarSenhaArmazenavel("Ação#2024!"));
}

}  // namespace
}  // namespace velmarith
