// List text: the stored form of sources and event lists.
#include <gtest/gtest.h>

#include "Comum/ListaTexto.h"

namespace velmarith {
namespace {

using Lista = std::vector<std::string>;

// Items are joined by "|". An item holding "|" or a quote is wrapped in quotes with its inner
// quotes doubled. A single empty item is written as "" so that it differs from the empty list,
// while an empty item next to others is left bare ("a|").
TEST(ListaTexto, EscritaELeituraDeCasosConhecidos) {
  struct Caso {
    Lista itens;
    std::string texto;
  };
  const Caso casos[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a||b"},
      {{"/dados/com brancos", "c,d\\e"}, "/dados/com brancos|c,d\\e"},
      {{"a|b", "diz \"oi\""}, "\"a|b\"|\"diz \"\"oi\"\"\""},
      {{"EXEC,/opt/x.sh", "STOP_SERVICE,mariadb"}, "EXEC,/opt/x.sh|STOP_SERVICE,mariadb"},
      {{"a", ""}, "a|"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(EscreverListaTexto(caso.itens), caso.texto);
    EXPECT_EQ(LerListaTexto(caso.texto), caso.itens) << caso.texto;
  }
}

// Reading is lenient: an unclosed quote runs to the end, blanks are kept, and a second argument
// changes the separator, so that a quoted comma stays inside its item.
TEST(ListaTexto, LeituraDeTextoEscritoAMao) {
  EXPECT_EQ(LerListaTexto("\"sem fim"), Lista{"sem fim"});
  EXPECT_EQ(LerListaTexto(" a | b "), (Lista{" a ", " b "}));
  EXPECT_EQ(LerListaTexto("|"), (Lista{"", ""}));
  EXPECT_EQ(LerListaTexto("START_SERVICE,x,y", ','), (Lista{"START_SERVICE", "x", "y"}));
  EXPECT_EQ(LerListaTexto("EXEC,\"/opt/a,b.sh\"", ','), (Lista{"EXEC", "/opt/a,b.sh"}));
}

}  // namespace
}  // namespace velmarith
