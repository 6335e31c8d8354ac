// The ZIP format writer on its own, where the archive writer cannot be
// driven there cheaply: an entry expected past 4 GiB (a stored file that
// shrank before it was read again) keeps ZIP64 sizes in both its records,
// and every reader takes the archive as consistent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Zip/GravadorZip.h"

namespace velmarith {
namespace {

using testes::ExecutarPrograma;
using testes::TPastaTemporaria;

TEST(GravadorZip, EntradaQueEncolheAbaixoDe4GiBContinuaZip64NosDoisRegistros) {
  TPastaTemporaria pasta;
  const std::string zip = pasta / "copia.zip";
  const std::string dados = "encolheu!!";
  const auto crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(dados.data()), static_cast<uInt>(dados.size())));
  for (bool descritor : {false, true}) {
    SCOPED_TRACE(descritor ? "com descritor" : "sem descritor");
    const int fd = ::open(zip.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    {
      TGravadorZip gravador(fd);
      TCabecalhoZip c;
      c.Nome = "grande.bin";
      c.Descritor = descritor;
      c.Modificacao = 1700000000;
      c.AtributosExternos = 0100644u << 16;
      c.TamanhoOriginal = c.TamanhoGravado = uint64_t{5} << 30;
      gravador.IniciarEntrada(c);
      gravador.Escrever(dados.data(), dados.size());
      gravador.TerminarEntrada(crc, dados.size(), dados.size());
      gravador.Fechar();
    }
    ::close(fd);
    int erro = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    ASSERT_NE(z, nullptr) << "libzip: " << erro;
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_EQ(st.size, dados.size());
    zip_discard(z);
    auto unzip = ExecutarPrograma({"unzip", "-tq", zip});
    EXPECT_EQ(unzip.Codigo, 0) << unzip.Saida;
    auto sete = ExecutarPrograma({"7zz", "t", zip});
    EXPECT_EQ(sete.Codigo, 0) << sete.Saida;
    EXPECT_EQ(sete.Saida.find("Warning"), std::string::npos) << sete.Saida;
  }
}

}  // namespace
}  // namespace velmarith
