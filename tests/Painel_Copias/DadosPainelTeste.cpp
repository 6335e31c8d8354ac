// The manager's rules that need no window: labels, day lists, recipients,
// event texts, error texts, and values that must survive the INI file.
#include <gtest/gtest.h>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "Comum/IniFile.h"
#include "Comum/ListaTexto.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "DadosPainel.h"
#include "untStrings.h"

namespace velmarith {
namespace {

TEST(DescricaoPropriedade, RotulosPelaChaveExata) {
  const std::pair<const char*, const char*> casos[] = {
      {"nome_tarefa", "Nome da tarefa"},
      {"usuario", "Usuário"},
      {"manter", "Manter número de cópias"},
      {"compactar_senha", "Compactar - senha"},
      {"eventos_pre_backup", "Eventos pré-backup"},
      {"utilizar_marca_tempo", "Utilizar marcas de tempo"},
      {"compactar_criptografia", "Compactar - criptografia"},
      {"Tipo", ""},  // case-sensitive
      {"observacao", ""}};
  for (const auto& [chave, rotulo] : casos) EXPECT_EQ(DescricaoPropriedade(chave), rotulo) << chave;
}

TEST(DescreverDiasSemana, OneDayPerLineSundayFirst) {
  const std::pair<const char*, const char*> casos[] = {
      {"", ""},
      {";0", "Domingo"},
      {";1,3,5", "Segunda-feira\r\nQuarta-feira\r\nSexta-feira"},
      {";5,1", "Segunda-feira\r\nSexta-feira"},
      {"135", "Segunda-feira\r\nQuarta-feira\r\nSexta-feira"},
      {";0,1,2,3,4,5,6",
       "Domingo\r\nSegunda-feira\r\nTerça-feira\r\nQuarta-feira\r\nQuinta-feira\r\nSexta-feira\r\n"
       "Sábado"}};
  for (const auto& [valor, texto] : casos) EXPECT_EQ(DescreverDiasSemana(valor), texto) << valor;
}

TEST(DiasSemana, EditorReadsTheFullFormAndWritesCheckedDays) {
  struct Caso {
    const char* Valor;
    TDiasSemana Dias;
    const char* Escrito;
  };
  const Caso casos[] = {
      {"", {}, ""},
      {";0", {true}, ";0"},
      {";1,3,5", {false, true, false, true, false, true, false}, ";1,3,5"},
      {";5,1", {false, true, false, false, false, true, false}, ";1,5"},
      {"135", {}, ""},   // one number, no day
      {";7", {}, ""},    // above Saturday
      {";1,x", {}, ""},  // not a number
      {"2", {}, ""},     // undetermined days only
      {"2;3", {false, false, false, true}, ";3"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(LerDiasSemana(caso.Valor), caso.Dias) << caso.Valor;
    EXPECT_EQ(EscreverDiasSemana(LerDiasSemana(caso.Valor)), caso.Escrito) << caso.Valor;
  }
}

TEST(NormalizarDestinatarios, BlanksGoAndPastedLinesJoinWithOneSeparator) {
  const std::pair<const char*, const char*> casos[] = {
      {"a@x.com; b@y.com", "a@x.com;b@y.com"},
      {"   ", ""},
      {" a @x.com ", "a@x.com"},
      {"a@x.com\r\nb@y.com\nc@z.com", "a@x.com;b@y.com;c@z.com"},
      {"a@x.com;\r\nb@y.com", "a@x.com;b@y.com"},
      {"a@x.com\n;b@y.com", "a@x.com;b@y.com"},
      {"\na@x.com\n\n", "a@x.com"},
      {"a@x.com;;b@y.com", "a@x.com;;b@y.com"},  // typed separators stay as typed
  };
  for (const auto& [texto, gravado] : casos) EXPECT_EQ(NormalizarDestinatarios(texto), gravado);
}

// The service splits an event at commas outside double quotes and takes the
// second piece: it must be exactly the argument that was chosen.
TEST(TextoEvento, ArgumentComesBackWholeThroughTheServiceSplit) {
  const std::pair<const char*, const char*> casos[] = {
      {"/opt/scripts/antes.sh", "EXEC,/opt/scripts/antes.sh"},
      {"/opt/meus scripts/antes.sh", "EXEC,/opt/meus scripts/antes.sh"},
      {"/opt/a,b/antes.sh", "EXEC,\"/opt/a,b/antes.sh\""},
      {"/opt/a\"b\",c.sh", "EXEC,\"/opt/a\"\"b\"\",c.sh\""},
      {"\"inicio.sh", "EXEC,\"\"\"inicio.sh\""},
  };
  for (const auto& [argumento, texto] : casos) {
    const std::string evento = TextoEvento(EVENTO_EXECUTAR, argumento);
    EXPECT_EQ(evento, texto);
    const std::vector<std::string> partes = LerListaTexto(evento, ',');
    ASSERT_GE(partes.size(), 2u);
    EXPECT_EQ(partes[0], "EXEC");
    EXPECT_EQ(partes[1], argumento);
    EXPECT_EQ(LerListaTexto(EscreverListaTexto({evento})), std::vector<std::string>{evento});
  }
}

TEST(TextoMensagemErro, FullStopAfterALastCharacterThatSortsAfterIt) {
  const std::pair<const char*, const char*> casos[] = {
      {"Não há tarefa selecionada para remover", "Não há tarefa selecionada para remover."},
      {"Destino não informado", "Destino não informado."},
      {"Já terminado.", "Já terminado."},
      {"Falhou (código 5)", "Falhou (código 5)"},
      {"Atenção!", "Atenção!"},
      {"Motivo:", "Motivo:."},
      {"", ""}};
  for (const auto& [mensagem, texto] : casos)
    EXPECT_EQ(TextoMensagemErro(QString::fromUtf8(mensagem)), QString::fromUtf8(texto));
}

// The INI reader trims blanks and takes off enclosing quotes; lists whose
// items are quoted at both ends must still come back as they were.
TEST(GravarSecao, ListsComeBackUnchangedThroughTheFile) {
  const std::vector<std::vector<std::string>> listas = {
      {"/srv/dados/a b"},
      {"/srv/a|b"},
      {"/srv/a\"b"},
      {"/srv/a|b", "/srv/c", "/srv/d\"e"},
      {" /srv/começo com branco", "/srv/fim com branco "},
      {"'/srv/aspas simples'"},
      {},
  };
  testes::TPastaTemporaria pasta;
  const std::string caminho = pasta / "tarefas.ini";
  for (const auto& lista : listas) {
    GravarSecao(caminho, "{T}", {{"origem", EscreverListaTexto(lista)}});
    const TIniFile ini(caminho);
    EXPECT_EQ(LerListaTexto(ini.ReadString("{T}", "origem", "")), lista)
        << EscreverListaTexto(lista);
  }
}

// Only the exact spelling "IDENTIFICACAO" is hidden; another spelling of the
// same name is a task, listed once, whichever of the two comes first.
TEST(ListarTarefas, OnlyTheReservedSpellingIsHidden) {
  struct Caso {
    const char* Arquivo;
    std::vector<std::string> Ids;
  };
  const Caso casos[] = {
      {"[IDENTIFICACAO]\r\nx=1\r\n[identificacao]\r\nnome_tarefa=A\r\n[{B}]\r\n",
       {"identificacao", "{B}"}},
      {"[identificacao]\r\n[IDENTIFICACAO]\r\n[Identificacao]\r\n", {"identificacao"}},
      {"[IDENTIFICACAO]\r\n[{B}]\r\n[{b}]\r\n", {"{B}"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Arquivo);
    testes::TPastaTemporaria pasta;
    testes::GravarBytes(pasta / "tarefas.ini", caso.Arquivo);
    std::vector<std::string> ids;
    for (const TLinhaTarefa& linha : ListarTarefas(pasta.Caminho())) ids.push_back(linha.Id);
    EXPECT_EQ(ids, caso.Ids);
  }
}

}  // namespace
}  // namespace velmarith
