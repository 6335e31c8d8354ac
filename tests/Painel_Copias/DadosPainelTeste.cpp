// The manager's rules that need no window: labels, day lists, recipients,
// event texts, error texts, the detail and history rows, and values that
// must survive the INI file.
#include <gtest/gtest.h>

#include <set>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "Comum/IniFile.h"
#include "Comum/ListaTexto.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/untUtil.h"
#include "DadosPainel.h"
#include "DescricaoErro.h"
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

// Every key the editors store, of both task kinds and of the off-site copy,
// has a label in the detail tab; the passwords show only that they are set,
// never their stored (scrambled) form.
TEST(ListarDetalhe, TodaChaveGravadaTemRotuloESenhaNaoAparece) {
  TDestinoRemoto remoto;
  remoto.Protocolo = TProtocoloRemoto::Sftp;
  remoto.Servidor = "copias.exemplo";
  remoto.Senha = "segredo-remoto";
  TDadosTarefaBanco banco;
  banco.NomeTarefa = "VENDAS";
  banco.Servidor = "127.0.0.1";
  banco.Senha = "segredo-banco";
  banco.Agendamento.Compactar = true;
  banco.Agendamento.SenhaZip = "segredo-zip";
  banco.Remoto = remoto;
  TDadosTarefaArquivo arquivo;
  arquivo.NomeTarefa = "DOCUMENTOS";
  arquivo.Origem = {"/srv/a"};
  arquivo.Remoto = remoto;
  arquivo.Remoto.Senha.clear();  // an empty password shows empty
  arquivo.Execucao.Tipo = TTipoExecucao::Incremental;
  arquivo.Agendamento.Retencao.Diarias = 7;
  testes::TPastaTemporaria pasta;
  const std::string caminho = pasta / "tarefas.ini";
  GravarSecao(caminho, "{B}", ValoresTarefaBanco(banco));
  GravarSecao(caminho, "{A}", ValoresTarefaArquivo(arquivo));
  const std::string senhas[] = {"segredo-banco", "segredo-zip", "segredo-remoto"};

  std::set<std::string> rotulados;
  for (const char* secao : {"{B}", "{A}"}) {
    SCOPED_TRACE(secao);
    const TIniFile ini(caminho);
    const std::vector<std::string> chaves = ini.ReadSection(secao);
    const std::vector<TLinhaDetalhe> linhas = ListarDetalhe(pasta.Caminho(), secao);
    ASSERT_EQ(linhas.size(), chaves.size());
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      SCOPED_TRACE(chaves[i]);
      EXPECT_FALSE(linhas[i].Propriedade.empty());
      rotulados.insert(chaves[i]);
      for (const std::string& senha : senhas) {
        EXPECT_EQ(linhas[i].Valor.find(senha), std::string::npos);
        EXPECT_EQ(linhas[i].Valor.find(TvmUtil::EncodeString(senha)), std::string::npos);
      }
      // {B} has all three passwords set, {A} none.
      if (chaves[i] == CHAVE_SENHA.Nome || chaves[i] == CHAVE_COMPACTAR_SENHA.Nome ||
          linhas[i].Propriedade == "Cópia externa - senha") {
        EXPECT_EQ(linhas[i].Valor, secao == std::string("{B}") ? "(definida)" : "");
      }
    }
  }
  // Both sections together hold every key of the schema and of the copy.
  for (const TChaveTarefa& chave : CHAVES_TAREFA)
    EXPECT_TRUE(rotulados.count(chave.Nome)) << chave.Nome;
  for (const auto& [chave, valor] : ChavesDestinoRemoto(remoto))
    EXPECT_TRUE(rotulados.count(chave)) << chave;
}

// The label table covers every key of the schema and of the off-site copy,
// whatever the editors write today.
TEST(DescricaoPropriedade, CadaChaveDoEsquemaEDaCopiaExternaTemRotulo) {
  for (const TChaveTarefa& chave : CHAVES_TAREFA)
    EXPECT_FALSE(DescricaoPropriedade(chave.Nome).empty()) << chave.Nome;
  for (const auto& [chave, valor] : ChavesDestinoRemoto({}))
    EXPECT_FALSE(DescricaoPropriedade(chave).empty()) << chave;
}

// The last failure in this system's words, without the section and the
// task's name the service puts before it, the library's text as detail.
TEST(DescreverErro, FrasesDoSistemaPrimeiroETextoDaBibliotecaComoDetalhe) {
  const TContextoErro banco{"{B}", "VENDAS", "127.0.0.1", "", "vendas"};
  struct Caso {
    std::string Erro;
    TContextoErro Contexto;
    const char* Resumo;
    const char* Detalhe;
  };
  const Caso casos[] = {
      {"{B} / VENDAS / Can't connect to server on '127.0.0.1' (111)", banco,
       "Não foi possível conectar ao servidor 127.0.0.1:3306",
       "Can't connect to server on '127.0.0.1' (111)"},
      {"{B} / VENDAS / Access denied for user 'copia'@'localhost' (using password: YES)",
       {"{B}", "VENDAS", "db", "3307", "vendas"},
       "O servidor db:3307 recusou o usuário ou a senha da tarefa",
       "Access denied for user 'copia'@'localhost' (using password: YES)"},
      {"{B} / VENDAS / Unknown database 'vendas'", banco,
       "O banco de dados vendas não existe no servidor 127.0.0.1:3306",
       "Unknown database 'vendas'"},
      {"{B} / VENDAS / Unknown server host 'x.invalid' (-2)",
       {"{B}", "VENDAS", "x.invalid", "", ""},
       "O servidor x.invalid não foi encontrado (nome desconhecido)",
       "Unknown server host 'x.invalid' (-2)"},
      {"{B} / VENDAS / Lost connection to server during query", banco,
       "A conexão com o servidor 127.0.0.1:3306 caiu durante o backup",
       "Lost connection to server during query"},
      // A name renamed since the run: whatever stands before the next " / ".
      {"{B} / ANTIGO / Can't connect to server on '127.0.0.1' (111)", banco,
       "Não foi possível conectar ao servidor 127.0.0.1:3306",
       "Can't connect to server on '127.0.0.1' (111)"},
      // A file task has no server: its own text under a general sentence.
      {"Destino não encontrado: /srv/x",
       {"{A}", "DOCS", "", "", ""},
       "A última execução da tarefa falhou",
       "Destino não encontrado: /srv/x"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Erro);
    const TDescricaoErro d = DescreverErro(caso.Erro, caso.Contexto);
    EXPECT_EQ(d.Resumo, caso.Resumo);
    EXPECT_EQ(d.Detalhe, caso.Detalhe);
    EXPECT_EQ(TextoDescricaoErro(d).find("{B}"), std::string::npos);
  }
  EXPECT_EQ(TextoDescricaoErro(DescreverErro("", banco)), "");
}

TEST(NumerosPtBr, SoONumeroAntesDeMBGanhaVirgula) {
  const std::pair<const char*, const char*> casos[] = {
      {"577.51 MB", "577,51 MB"},
      {"3 de 10 arquivos, 0.50 MB de 1.00 MB", "3 de 10 arquivos, 0,50 MB de 1,00 MB"},
      {"2 MB", "2 MB"},
      {"1,5 MB", "1,5 MB"},
      {"/srv/v1.2/copia.3 MB", "/srv/v1.2/copia.3 MB"},
      {"versão 1.2", "versão 1.2"},
      {"", ""}};
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(NumerosPtBr(texto), esperado) << texto;
}

// Newest first by the recorded moment; a copy that rotation deleted is
// marked as gone.
TEST(ListarHistorico, MaisNovaPrimeiroECopiaApagadaMarcada) {
  testes::TPastaTemporaria pasta;
  testes::GravarBytes(pasta / "existe.zip", "x");
  const std::string existe = pasta / "existe.zip";
  const std::string apagada = pasta / "apagada.zip";
  testes::GravarBytes(pasta / "history.ini",
                      "[{T}\\0]\r\ndata_hora=30/12/2025 23:00:00\r\ndestino=" + apagada +
                          "\r\n[{T}\\1]\r\ndata_hora=02/01/2026 08:00:00\r\ndestino=" + existe +
                          "\r\n[{T}\\2]\r\ndata_hora=31/12/2025 10:00:00\r\ndestino=" + apagada +
                          "\r\n");
  const std::vector<TLinhaHistorico> linhas = ListarHistorico(pasta.Caminho(), "{T}");
  ASSERT_EQ(linhas.size(), 3U);
  EXPECT_EQ(linhas[0].DataHora, "02/01/2026 08:00:00");
  EXPECT_TRUE(linhas[0].Existe);
  EXPECT_EQ(linhas[1].DataHora, "31/12/2025 10:00:00");
  EXPECT_FALSE(linhas[1].Existe);
  EXPECT_EQ(linhas[2].DataHora, "30/12/2025 23:00:00");
  EXPECT_FALSE(linhas[2].Existe);
}

}  // namespace
}  // namespace velmarith
