// The stored procedures, functions and triggers of the database, after its
// tables. Each one is written as the server holds it: its text in the bytes
// of the character set it was made under, between the sql_mode and character
// settings it was made under (restored after it), and between DELIMITER lines
// whose delimiter does not occur anywhere in its text. Its text is whatever
// its owner wrote: a fixed delimiter inside it, or a backslash read under
// another sql_mode, would let it end early and run the rest as statements of
// their own when the copy is restored.

#include "BancoDados/untBackupDataBase.h"

#include <cstring>
#include <initializer_list>

#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorLinhas.h"
#include "BancoDados/NomesSQL.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

const char* const SEPARADOR =
    "-- ----------------------------------------------------------------------";

struct TTipoRotina {
  const char* ColunaNome;   // in the listing
  const char* Comando;      // SHOW CREATE ...
  const char* ColunaTexto;  // in its result
};

constexpr TTipoRotina PROCEDIMENTO{"Name", "SHOW CREATE PROCEDURE ", "Create Procedure"};
constexpr TTipoRotina FUNCAO{"Name", "SHOW CREATE FUNCTION ", "Create Function"};
constexpr TTipoRotina GATILHO{"Trigger", "SHOW CREATE TRIGGER ", "SQL Original Statement"};

// Names of modes and character sets are letters, digits, "_" and ",": they
// go into the file as they are, or the dump stops.
std::string Ajuste(std::string_view AValor, const std::string& ARotina) {
  for (char c : AValor)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == ','))
      throw EvmErro("Configuração inesperada do servidor para " + ARotina + ": " +
                    std::string(AValor));
  return std::string(AValor);
}

void EscreverRotinas(TConexaoMySQL& AConexao, TEscritorLinhas& AEscritor, TResultado& ALista,
                     const TTipoRotina& ATipo) {
  while (ALista.Proxima()) {
    std::string nome = ALista.Texto(ATipo.ColunaNome);
    AEscritor.EscreverLinha(SEPARADOR);
    // The text in the bytes it was written in, as its character set says.
    AConexao.Executar("SET SESSION character_set_results = binary");
    auto criacao = AConexao.Consultar(ATipo.Comando + NomeCitado(nome));
    AConexao.Executar("SET SESSION character_set_results = utf8mb4");
    // The server hides the text from an account that may not read it; a
    // backup without it would restore without the routine.
    if (!criacao.Proxima() || !criacao.Valor(ATipo.ColunaTexto))
      throw EvmErro("Sem permissao para ler o codigo de " + nome + " (" +
                    std::string(ATipo.Comando, std::strlen(ATipo.Comando) - 1) + ")");
    const std::string texto(*criacao.Valor(ATipo.ColunaTexto));
    const std::string modo = Ajuste(criacao.Texto("sql_mode"), nome);
    const std::string cliente = Ajuste(criacao.Texto("character_set_client"), nome);
    const std::string conexao = Ajuste(criacao.Texto("collation_connection"), nome);
    for (const std::string& linha : std::initializer_list<std::string>{
             "/*!50003 SET @saved_sql_mode = @@sql_mode */ ;",
             "/*!50003 SET @saved_cs_client = @@character_set_client */ ;",
             "/*!50003 SET @saved_cs_results = @@character_set_results */ ;",
             "/*!50003 SET @saved_col_connection = @@collation_connection */ ;",
             "/*!50003 SET sql_mode = '" + modo + "' */ ;",
             "/*!50003 SET character_set_client = " + cliente + " */ ;",
             "/*!50003 SET character_set_results = " + cliente + " */ ;",
             "/*!50003 SET collation_connection = " + conexao + " */ ;",
         })
      AEscritor.EscreverLinha(linha);
    const std::string delimitador = DelimitadorPara(texto);
    AEscritor.EscreverLinha("DELIMITER " + delimitador);
    // The delimiter on a line of its own: a text ending in a "-- " comment
    // does not take it in.
    AEscritor.EscreverLinha(texto);
    AEscritor.EscreverLinha(delimitador);
    AEscritor.EscreverLinha("DELIMITER ;");
    for (const char* linha : {
             "/*!50003 SET sql_mode = @saved_sql_mode */ ;",
             "/*!50003 SET character_set_client = @saved_cs_client */ ;",
             "/*!50003 SET character_set_results = @saved_cs_results */ ;",
             "/*!50003 SET collation_connection = @saved_col_connection */ ;",
         })
      AEscritor.EscreverLinha(linha);
  }
}

}  // namespace

std::string DelimitadorPara(std::string_view ATexto) {
  for (const char* candidato : {";;", "$$"})
    if (ATexto.find(candidato) == std::string_view::npos) return candidato;
  for (unsigned n = 1;; ++n) {
    const std::string candidato = "$$" + std::to_string(n) + "$$";
    if (ATexto.find(candidato) == std::string_view::npos) return candidato;
  }
}

void TvmBackupDataBase::GravarRotinas(TConexaoMySQL& AConexao, TEscritorLinhas& AEscritor) {
  auto banco = AConexao.Consultar("SELECT DATABASE()");
  std::string literal = banco.Proxima() ? AConexao.Literal(banco.Valor(0u).value_or("")) : "''";
  auto procedimentos = AConexao.Consultar("SHOW PROCEDURE STATUS WHERE Db = " + literal + ";");
  auto funcoes = AConexao.Consultar("SHOW FUNCTION STATUS WHERE Db = " + literal + ";");
  auto gatilhos = AConexao.Consultar("SHOW TRIGGERS;");

  EscreverRotinas(AConexao, AEscritor, procedimentos, PROCEDIMENTO);
  EscreverRotinas(AConexao, AEscritor, funcoes, FUNCAO);
  EscreverRotinas(AConexao, AEscritor, gatilhos, GATILHO);
  AEscritor.EscreverLinha(SEPARADOR);
}

}  // namespace velmarith
