#pragma once
// Whether a statement is one a dump holds, decided before it runs. A dump is
// text anyone may have written; restoring it runs with the restoring
// account's rights (often root), so only what a dump of one database needs
// goes through:
//
// - definitions: CREATE [OR REPLACE] TABLE, VIEW, PROCEDURE, FUNCTION (not a
//   SONAME library), TRIGGER, EVENT, SEQUENCE; the body of a view, routine,
//   trigger or event is part of its definition and is not read (it runs only
//   when called, and the restore calls nothing); a table definition reads no
//   other table (no SELECT), names no other database but in a foreign key's
//   parent, and holds no quote left open and no ";" (the server would read
//   it otherwise than the check), nor do a sequence's options;
// - INSERT/REPLACE ... VALUES of literals only, never into a table that got
//   a trigger earlier in the same restore (the trigger would run);
// - LOCK TABLES / UNLOCK TABLES, ALTER TABLE t DISABLE|ENABLE KEYS,
//   DROP TABLE|VIEW|PROCEDURE|FUNCTION|TRIGGER|EVENT|SEQUENCE IF EXISTS,
//   SELECT|DO SETVAL(sequence, ...);
// - session SET of the variables dumps set (character sets, sql_mode,
//   time_zone, foreign_key_checks, unique_checks, sql_notes, ...) and of
//   user variables, with values that call nothing.
//
// Every object name is unqualified or qualified by the database being
// restored into. The database statements (USE, CREATE/ALTER/DROP DATABASE)
// are the caller's, see InstrucoesDump.h; their options go through
// VerificarOpcoesBanco.
//
// Single-threaded: one per restore, fed the statements in order.

#include <set>
#include <string>
#include <string_view>

#include "Restauracao/DivisorSQL.h"

namespace velmarith {

class TLeitorInstrucao;

class TVerificadorDump {
 public:
  // ABanco: the database the restore writes into. AVersaoServidor: as
  // mysql_get_server_version gives it.
  TVerificadorDump(std::string ABanco, unsigned long AVersaoServidor);

  // The session's sql_mode, for reading quotes as the server will.
  void AjustarModo(TModoSQL AModo) { FModo = AModo; }

  enum class TResultado {
    Executar,  // runs as it stands
    Sessao,    // a session SET: the caller reads the sql_mode again after it
    Vazia,     // only comments for this server (a newer one's version comments)
    Linhas,    // runs as it stands: a plain INSERT INTO ... VALUES (no IGNORE, no
               // priority), whose rows land the same in any order of statements
    Trava,     // runs as it stands: LOCK TABLES or UNLOCK TABLES
  };
  // Raises EvmErro saying why when AInstrucao may not run.
  TResultado Verificar(std::string_view AInstrucao);
  // After a Linhas result: the table the rows go into.
  const std::string& TabelaInserida() const { return FTabelaInserida; }

  // The options of CREATE/ALTER DATABASE: character set, collation, comment.
  void VerificarOpcoesBanco(std::string_view AOpcoes);

 private:
  std::string Objeto(TLeitorInstrucao& ALeitor);
  void Criar(TLeitorInstrucao& ALeitor);
  void Remover(TLeitorInstrucao& ALeitor);
  // True for a plain INSERT (no IGNORE nor priority word).
  bool Inserir(TLeitorInstrucao& ALeitor);
  void Travar(TLeitorInstrucao& ALeitor);
  void Definir(TLeitorInstrucao& ALeitor);
  void DefinirSequencia(TLeitorInstrucao& ALeitor);
  void Tabela(TLeitorInstrucao& ALeitor);

  std::string FBanco;
  unsigned long FVersao;
  TModoSQL FModo;
  std::set<std::string> FComGatilho;  // tables a trigger was created on
  std::string FTabelaInserida;
};

}  // namespace velmarith
