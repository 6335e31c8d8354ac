// The stored procedures, functions and triggers of the database, after its
// tables, between "DELIMITER $$" and "DELIMITER ;".

#include "BancoDados/untBackupDataBase.h"

#include <cstring>

#include "BancoDados/ConexaoMySQL.h"
#include "Plataforma/Erros.h"
#include "BancoDados/EscritorLinhas.h"
#include "BancoDados/NomesSQL.h"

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

void EscreverRotinas(TConexaoMySQL& AConexao, TEscritorLinhas& AEscritor, TResultado& ALista,
                     const TTipoRotina& ATipo) {
  while (ALista.Proxima()) {
    std::string nome = ALista.Texto(ATipo.ColunaNome);
    AEscritor.EscreverLinha(SEPARADOR);
    auto criacao = AConexao.Consultar(ATipo.Comando + NomeCitado(nome));
    // The server hides the text from an account that may not read it; a
    // backup without it would restore without the routine.
    if (!criacao.Proxima() || !criacao.Valor(ATipo.ColunaTexto))
      throw EvmErro("Sem permissao para ler o codigo de " + nome + " (" +
                    std::string(ATipo.Comando, std::strlen(ATipo.Comando) - 1) + ")");
    AEscritor.EscreverLinha(std::string(*criacao.Valor(ATipo.ColunaTexto)) + " $$");
  }
}

}  // namespace

void TvmBackupDataBase::GravarRotinas(TConexaoMySQL& AConexao, TEscritorLinhas& AEscritor) {
  auto banco = AConexao.Consultar("SELECT DATABASE()");
  std::string literal = banco.Proxima() ? AConexao.Literal(banco.Valor(0u).value_or("")) : "''";
  auto procedimentos = AConexao.Consultar("SHOW PROCEDURE STATUS WHERE Db = " + literal + ";");
  auto funcoes = AConexao.Consultar("SHOW FUNCTION STATUS WHERE Db = " + literal + ";");
  auto gatilhos = AConexao.Consultar("SHOW TRIGGERS;");

  AEscritor.EscreverLinha("DELIMITER $$");
  EscreverRotinas(AConexao, AEscritor, procedimentos, PROCEDIMENTO);
  EscreverRotinas(AConexao, AEscritor, funcoes, FUNCAO);
  EscreverRotinas(AConexao, AEscritor, gatilhos, GATILHO);
  AEscritor.EscreverLinha(SEPARADOR);
  AEscritor.EscreverLinha("DELIMITER ;");
}

}  // namespace velmarith
