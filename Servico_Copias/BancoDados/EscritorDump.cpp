#include "BancoDados/EscritorDump.h"

#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorLinhas.h"
#include "BancoDados/NomesSQL.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

// Dates and times of TIMESTAMP columns travel in UTC: a local time inside
// the hour repeated when summer time ends would not come back as it was.
const char* const LINHAS_ABERTURA[] = {
    "/*!40101 SET NAMES utf8mb4 */;",
    "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;",
    "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;",
    "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;",
};

const char* const LINHAS_FECHAMENTO[] = {
    "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;",
    "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;",
    "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;",
};

}  // namespace

TEscritorDump::TEscritorDump(TConexaoMySQL& AConexao, TEscritorLinhas& AEscritor,
                             std::function<void()> AVerificarInterrupcao)
    : FConexao(AConexao),
      FEscritor(AEscritor),
      FVerificarInterrupcao(std::move(AVerificarInterrupcao)) {}

void TEscritorDump::PrepararSessao(TConexaoMySQL& AConexao) {
  // An empty mode keeps the creation statements in the plain form the file
  // is restored under (no ANSI quotes, every table option shown).
  AConexao.Executar("SET SESSION sql_mode = ''");
  AConexao.Executar("SET SESSION time_zone = '+00:00'");
  // The server must not drop the connection while a slow disk holds up
  // reading a large table for a while.
  AConexao.Executar("SET SESSION net_write_timeout = 600");
  AConexao.Executar("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
}

void TEscritorDump::EscreverBanco() {
  for (const char* linha : LINHAS_ABERTURA) FEscritor.EscreverLinha(linha);
  ListarObjetos();
  for (const auto& tabela : FTabelas) {
    FVerificarInterrupcao();
    EscreverTabela(tabela);
  }
  for (const auto& view : FViews) {
    FVerificarInterrupcao();
    EscreverPlaceholder(view);
  }
  for (const char* linha : LINHAS_FECHAMENTO) FEscritor.EscreverLinha(linha);
}

void TEscritorDump::EscreverViews() {
  for (const auto& view : FViews) {
    FVerificarInterrupcao();
    FEscritor.EscreverLinha("DROP VIEW IF EXISTS " + NomeSql(view) + ";");
    EscreverCriacao(view, "Create View");
  }
}

void TEscritorDump::ListarObjetos() {
  // Base tables in the order the server lists them, then the views in the
  // same order; a view is an object without storage of its own.
  auto objetos = FConexao.Consultar("SHOW FULL TABLES");
  while (objetos.Proxima()) {
    std::string nome(objetos.Valor(0u).value_or(""));
    if (objetos.Valor(1u).value_or("") == "VIEW")
      FViews.push_back(std::move(nome));
    else
      FTabelas.push_back(std::move(nome));
  }
}

void TEscritorDump::EscreverTabela(const std::string& ATabela) {
  FEscritor.EscreverLinha("DROP TABLE IF EXISTS " + NomeSql(ATabela) + ";");
  EscreverCriacao(ATabela, "Create Table");
  EscreverLinhas(ATabela, ColunasGravaveis(ATabela));
}

void TEscritorDump::EscreverCriacao(const std::string& AObjeto, const char* AColuna) {
  auto criacao = FConexao.Consultar("SHOW CREATE TABLE " + NomeCitado(AObjeto));
  if (!criacao.Proxima() || !criacao.Valor(AColuna))
    throw EvmErro("SHOW CREATE TABLE " + AObjeto + ": no definition");
  std::string_view texto = *criacao.Valor(AColuna);
  // One file line per line of the statement; the server writes line breaks
  // inside names, comments and defaults as escapes, so splitting is safe.
  while (!texto.empty()) {
    size_t fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    texto = fim == std::string_view::npos ? std::string_view() : texto.substr(fim + 1);
    if (texto.empty())
      FEscritor.EscreverLinha(std::string(linha) + ";");
    else if (!linha.empty())
      FEscritor.EscreverLinha(linha);
  }
}

void TEscritorDump::EscreverPlaceholder(const std::string& AView) {
  std::string selecao;
  auto colunas = FConexao.Consultar("SHOW COLUMNS FROM " + NomeCitado(AView));
  while (colunas.Proxima()) {
    selecao += selecao.empty() ? "1 AS " : ", 1 AS ";
    selecao += NomeSql(colunas.Texto("Field"));
  }
  FEscritor.EscreverLinha("DROP VIEW IF EXISTS " + NomeSql(AView) + ";");
  FEscritor.EscreverLinha("CREATE VIEW " + NomeSql(AView) + " AS SELECT " + selecao + ";");
}

std::vector<std::string> TEscritorDump::ColunasGravaveis(const std::string& ATabela) {
  // Every stored column, hidden (INVISIBLE) ones included, which SELECT *
  // would leave out; generated columns are computed again on restore and
  // refuse a value.
  auto colunas = FConexao.Consultar(
      "SELECT COLUMN_NAME, EXTRA FROM information_schema.COLUMNS "
      "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
      FConexao.Literal(ATabela) + " ORDER BY ORDINAL_POSITION");
  std::vector<std::string> nomes;
  while (colunas.Proxima()) {
    std::string extra = colunas.Texto("EXTRA");
    bool gerada = extra.find("VIRTUAL GENERATED") != std::string::npos ||
                  extra.find("STORED GENERATED") != std::string::npos ||
                  extra.find("PERSISTENT GENERATED") != std::string::npos;
    if (!gerada) nomes.push_back(colunas.Texto("COLUMN_NAME"));
  }
  if (nomes.empty()) throw EvmErro("Tabela " + ATabela + " sem colunas");
  return nomes;
}

}  // namespace velmarith
