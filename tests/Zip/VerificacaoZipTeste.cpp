// Reading copies back: archives in both encryption schemes, folder copies
// against their sources, with the faults a disk or a copy can bring.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Apoio/PastaTemporaria.h"
#include "Arquivos/VerificacaoPasta.h"
#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/EscritorZip.h"
#include "Zip/VerificacaoZip.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

std::string Texto(int ALinhas) {
  std::string s;
  for (int i = 0; i < ALinhas; ++i) s += "INSERT INTO t VALUES (" + std::to_string(i) + ");\r\n";
  return s;
}

std::string Aleatorio(size_t ATamanho) {
  std::string s(ATamanho, '\0');
  uint32_t x = 12345;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  return s;
}

// An archive of a deflated and a stored entry (read as a pair under the
// traditional scheme), a folder and a short stored entry (read alone).
std::string GravarZip(const TPastaTemporaria& P, const TSenhaZip& ASenha) {
  fs::create_directories(P / "o/pasta");
  GravarBytes(P / "o/dump.sql", Texto(20000) + "-- fim\r\n");
  GravarBytes(P / "o/foto.jpg", Aleatorio(200000));
  GravarBytes(P / "o/nota.txt", "nota\r\n");
  const std::string zip = P / "c.zip";
  TEscritorZip escritor(zip, ASenha);
  escritor.AdicionarArquivo(P / "o/dump.sql", "dump.sql");
  escritor.AdicionarArquivo(P / "o/foto.jpg", "foto.jpg");
  escritor.AdicionarDiretorio(P / "o/pasta", "pasta/");
  escritor.AdicionarArquivo(P / "o/nota.txt", "nota.txt");
  escritor.Fechar();
  return zip;
}

// Offset of the middle of an entry's data, found by its name in the local header.
size_t MeioDaEntrada(const std::string& ABytes, const std::string& ANome) {
  const size_t nome = ABytes.find(ANome);
  return nome + ANome.size() + 3000;
}

// A byte flipped in the middle of each file entry fails AVerificar with a
// fault naming that entry; the archive is put back after.
void ConferirBytesTrocados(const std::string& AZip, const std::function<void()>& AVerificar) {
  const std::string original = LerBytes(AZip);
  for (const char* entrada : {"dump.sql", "foto.jpg"}) {
    SCOPED_TRACE(entrada);
    std::string bytes = original;
    bytes[MeioDaEntrada(bytes, entrada)] ^= 0x01;
    GravarBytes(AZip, bytes);
    try {
      AVerificar();
      ADD_FAILURE() << "um byte trocado passou";
    } catch (const EvmErro& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(entrada) + ": "), std::string::npos)
          << e.what();
    }
  }
  GravarBytes(AZip, original);
}

TEST(VerificarZip, LidoPorInteiroEmCadaEsquemaEFalhasDetectadas) {
  for (const TSenhaZip& senha : {TSenhaZip(""), TSenhaZip("Sênha", TCriptografiaZip::Tradicional),
                                 TSenhaZip("Sênha", TCriptografiaZip::Aes256)}) {
    SCOPED_TRACE(senha.Senha + (senha.Criptografia == TCriptografiaZip::Aes256 ? " AES" : ""));
    TPastaTemporaria P;
    const std::string zip = GravarZip(P, senha);
    const TVerificacaoZip r = VerificarZip(zip, senha, "dump.sql", 8);
    EXPECT_EQ(r.Entradas, 4u);
    EXPECT_EQ(r.Bytes, Texto(20000).size() + 8 + 200000 + 6);
    EXPECT_EQ(r.Final, "-- fim\r\n");

    if (!senha.Senha.empty()) {
      EXPECT_THROW(VerificarZip(zip, TSenhaZip("errada", senha.Criptografia)), EvmErro);
    }
    ConferirBytesTrocados(zip, [&] { VerificarZip(zip, senha); });
    const std::string original = LerBytes(zip);
    GravarBytes(zip, original.substr(0, original.size() - 10));
    EXPECT_THROW(VerificarZip(zip, senha), EvmErro) << "arquivo truncado";
  }
}

// The AES keys the writer derived serve the verification in place of
// deriving them again: a byte flipped is still caught, and they open the
// archive only to the password they were derived from.
TEST(VerificarZip, ChavesAesDoEscritorServemSoASuaSenha) {
  TPastaTemporaria P;
  const TSenhaZip senha("Sênha", TCriptografiaZip::Aes256);
  TChavesAesZip chaves(senha.Senha);
  GravarBytes(P / "dump.sql", Texto(20000) + "-- fim\r\n");
  GravarBytes(P / "foto.jpg", Aleatorio(200000));
  const std::string zip = P / "c.zip";
  {
    TEscritorZip escritor(zip, senha, &chaves);
    escritor.AdicionarArquivo(P / "dump.sql", "dump.sql");
    escritor.AdicionarArquivo(P / "foto.jpg", "foto.jpg");
    escritor.Fechar();
  }
  EXPECT_EQ(VerificarZip(zip, senha, "dump.sql", 8, &chaves).Final, "-- fim\r\n");
  EXPECT_THROW(VerificarZip(zip, TSenhaZip("errada", TCriptografiaZip::Aes256), {}, 0, &chaves),
               EvmErro);
  ConferirBytesTrocados(zip, [&] { VerificarZip(zip, senha, {}, 0, &chaves); });
  // Keys kept under an entry's salt are the ones used: wrong keys there fail
  // it. The salt opens the entry's data, after the local header's name and
  // extra field.
  const std::string bytes = LerBytes(zip);
  const size_t nome = bytes.find("dump.sql");
  const size_t extra = static_cast<unsigned char>(bytes[nome - 2]) |
                       static_cast<unsigned char>(bytes[nome - 1]) << 8;
  const auto* sal = reinterpret_cast<const unsigned char*>(bytes.data() + nome + 8 + extra);
  TChavesAesZip erradas(senha.Senha);
  const unsigned char zeros[TChavesAesZip::TAMANHO_CHAVES] = {};
  erradas.Guardar(senha.Senha, sal, zeros);
  EXPECT_NO_THROW(VerificarZip(zip, senha, {}, 0, &chaves));
  EXPECT_THROW(VerificarZip(zip, senha, {}, 0, &erradas), EvmErro);
}

// Entries past the size read whole: inflated and decrypted as streams, in
// both schemes, and a byte flipped near their end still caught.
TEST(VerificarZip, EntradasGrandesLidasAosPoucos) {
  for (auto cripto : {TCriptografiaZip::Tradicional, TCriptografiaZip::Aes256}) {
    SCOPED_TRACE(EscreverCriptografiaZip(cripto));
    TPastaTemporaria P;
    const std::string texto = Texto(700000) + "-- fim\r\n";  // about 24 MB
    GravarBytes(P / "grande.sql", texto);
    GravarBytes(P / "grande.bin", Aleatorio(17 << 20));
    const std::string zip = P / "g.zip";
    const TSenhaZip senha("Sênha", cripto);
    {
      TEscritorZip escritor(zip, senha);
      escritor.AdicionarArquivo(P / "grande.sql", "grande.sql");
      escritor.AdicionarArquivo(P / "grande.bin", "grande.bin");
      escritor.Fechar();
    }
    const TVerificacaoZip r = VerificarZip(zip, senha, "grande.sql", 8);
    EXPECT_EQ(r.Bytes, texto.size() + (17u << 20));
    EXPECT_EQ(r.Final, "-- fim\r\n");
    std::string bytes = LerBytes(zip);
    // Near the end of each entry's data: the text's just before the local
    // header of the next entry, the random file's 16 MB in.
    const size_t fimTexto = bytes.find("grande.bin") - 30 - 200;
    for (auto [entrada, posicao] :
         {std::pair<std::string, size_t>{"grande.sql", fimTexto},
          {"grande.bin", MeioDaEntrada(bytes, "grande.bin") + (16 << 20)}}) {
      SCOPED_TRACE(entrada);
      std::string danificado = bytes;
      danificado[posicao] ^= 0x10;
      GravarBytes(zip, danificado);
      try {
        VerificarZip(zip, senha);
        ADD_FAILURE() << "um byte trocado passou";
      } catch (const EvmErro& e) {
        EXPECT_NE(std::string(e.what()).find(entrada + ": "), std::string::npos) << e.what();
      }
    }
  }
}

TEST(VerificarCopiaPasta, NomesTamanhosEConteudoContraAsOrigens) {
  struct TCaso {
    const char* Nome;
    std::function<void(const std::string& ACopia, const std::string& AOrigem)> Mudar;
    bool FalhaSemConteudo, FalhaComConteudo;
  } casos[] = {
      {"cópia íntegra", nullptr, false, false},
      {"arquivo ausente", [](auto& C, auto&) { fs::remove(C + "dados/sub/b.txt"); }, true, true},
      {"pasta ausente", [](auto& C, auto&) { fs::remove_all(C + "dados/sub"); }, true, true},
      {"arquivo solto ausente", [](auto& C, auto&) { fs::remove(C + "solto.txt"); }, true, true},
      {"tamanho diferente", [](auto& C, auto&) { GravarBytes(C + "dados/a.txt", "abcd"); }, true,
       true},
      {"mesmo tamanho, outro conteúdo",
       [](auto& C, auto&) { GravarBytes(C + "dados/a.txt", "xbc"); }, false, true},
      {"a mais na cópia não conta", [](auto& C, auto&) { GravarBytes(C + "dados/novo", "n"); },
       false, false},
      {"origem mudou durante a cópia",
       [](auto&, auto& O) { GravarBytes(O + "dados/a.txt", "mudou depois"); }, false, false},
  };
  for (const auto& c : casos) {
    for (bool conteudo : {false, true}) {
      SCOPED_TRACE(std::string(c.Nome) + (conteudo ? " (conteúdo)" : ""));
      TPastaTemporaria P;
      const std::string o = P / "origem/", copia = P / "copia/";
      fs::create_directories(o + "dados/sub");
      fs::create_directories(copia + "dados/sub");
      for (const char* f : {"dados/a.txt", "dados/sub/b.txt", "solto.txt"}) {
        GravarBytes(o + f, "abc");
        GravarBytes(copia + f, "abc");
      }
      const auto antes = fs::file_time_type::clock::now() - std::chrono::hours(1);
      for (const auto& f : fs::recursive_directory_iterator(o)) fs::last_write_time(f, antes);
      const auto inicio = antes + std::chrono::minutes(30);
      if (c.Mudar) c.Mudar(copia, o);
      const std::vector<std::string> origens = {o + "dados", o + "solto.txt"};
      const bool falha = conteudo ? c.FalhaComConteudo : c.FalhaSemConteudo;
      if (falha) {
        EXPECT_THROW(VerificarCopiaPasta(origens, copia, conteudo, inicio), EvmErro);
      } else {
        TVerificacaoPasta r;
        EXPECT_NO_THROW(r = VerificarCopiaPasta(origens, copia, conteudo, inicio));
        if (c.Mudar == nullptr) {
          EXPECT_EQ(r.Arquivos, 3u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmarith
