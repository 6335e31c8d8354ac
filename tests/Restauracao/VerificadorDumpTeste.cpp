// The checks of a table definition, on their own (no server): what the
// server would read otherwise than the check is refused.
#include <gtest/gtest.h>

#include <string>

#include "Plataforma/Erros.h"
#include "Restauracao/VerificadorDump.h"

using namespace velmarith;

TEST(VerificadorDump, DefinicaoDeTabelaComAspaAbertaOuSegundaInstrucao) {
  struct TCaso {
    const char* Nome;
    std::string Instrucao;
    bool Aceita;
  };
  const TCaso casos[] = {
      // Found by fuzz_VerificadorDump (options byte 3: NO_BACKSLASH_ESCAPES
      // and ANSI_QUOTES): the reader skips each "*/", the splitter sees a
      // comment "/*/a`*/"; the reader is left with a backquote open.
      {"entrada do fuzz", "CREATE TABLE*/*/a`*/", false},
      {"aspa simples aberta", "CREATE TABLE t (a INT COMMENT 'x", false},
      {"segunda instrução", "CREATE TABLE t (a INT); DROP DATABASE mysql", false},
      {"ponto e vírgula em texto", "CREATE TABLE t (a INT COMMENT 'a;b') COMMENT='`'", true},
      {"nome com ponto e vírgula", "CREATE TABLE `p;x` (`a\"` INT)", true},
  };
  for (const auto& c : casos) {
    TVerificadorDump verificador("banco", 100611);
    TModoSQL modo;
    modo.SemEscapes = modo.AspasNome = true;
    verificador.AjustarModo(modo);
    if (c.Aceita)
      EXPECT_NO_THROW(verificador.Verificar(c.Instrucao)) << c.Nome;
    else
      EXPECT_THROW(verificador.Verificar(c.Instrucao), EvmErro) << c.Nome;
  }
}
