// The checks of a table definition, on their own (no server): what the
// server would read otherwise than the check is refused.
#include <gtest/gtest.h>

#include <string>

#include "Plataforma/Erros.h"
#include "Restauracao/VerificadorDump.h"

using namespace velmarith;

TEST(VerificadorDump, DefinicaoComAspaAbertaOuSegundaInstrucao) {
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
      // Found by fuzz_VerificadorDump (options byte "*": ANSI_QUOTES, server
      // 5.7.44): the options of a sequence were not read at all.
      {"sequência da entrada do fuzz", "*/*/CREATE SEQUENCE``'*/", false},
      {"sequência com segunda instrução", "CREATE SEQUENCE s START WITH 1; DROP TABLE x", false},
      {"sequência de dump", "CREATE SEQUENCE `s` start with 10 increment by 5 cache 1000 nocycle",
       true},
  };
  for (const auto& c : casos) {
    const bool sequencia = std::string(c.Nome).starts_with("sequência");
    TVerificadorDump verificador("banco", sequencia ? 50744 : 100611);
    TModoSQL modo;
    modo.AspasNome = true;
    modo.SemEscapes = !sequencia;
    verificador.AjustarModo(modo);
    if (c.Aceita)
      EXPECT_NO_THROW(verificador.Verificar(c.Instrucao)) << c.Nome;
    else
      EXPECT_THROW(verificador.Verificar(c.Instrucao), EvmErro) << c.Nome;
  }
}
