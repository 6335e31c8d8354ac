/*
 * Accepts or refuses one dump statement before it runs. Verificar splits the statement into
 * symbols with TLeitorInstrucao under the current sql_mode and server version, then dispatches on
 * the first word to a parser for that kind of statement. Each parser walks only the forms a dump
 * writes and throws EvmErro, through Recusar or Inesperado, at the first symbol that does not fit.
 * Objeto is where each qualified name is checked against FBanco. Two pieces of state span
 * statements: FComGatilho collects tables that got a trigger, so later INSERTs into them are
 * refused, and FTabelaInserida holds the last INSERT's table.
 */
#include "Restauracao/VerificadorDump.h"

#include "Plataforma/Erros.h"
#include "Restauracao/LeitorInstrucao.h"

namespace velmarith {

namespace {

using TTipo = TSimbolo::TTipo;

// Every refusal is this throw; [[noreturn]] lets callers use it at the end of a branch with
// nothing after it.
[[noreturn]] void Recusar(const std::string& AMotivo) { throw EvmErro(AMotivo); }

// Renders a symbol for messages: texts in single quotes, names in backticks, the end of the
// statement in words, everything else as read.
std::string Mostrar(const TSimbolo& ASimbolo) {
  switch (ASimbolo.Tipo) {
    case TTipo::Fim:
      return "o fim da instrução";
    case TTipo::Texto:
      return "'" + ASimbolo.Valor + "'";
    case TTipo::Nome:
      return "`" + ASimbolo.Valor + "`";
    default:
      return ASimbolo.Valor;
  }
}

[[noreturn]] void Inesperado(const TSimbolo& ASimbolo, const char* AOnde) {
  Recusar(std::string("não é das que um dump traz (") + Mostrar(ASimbolo) + " " + AOnde + ")");
}

void Esperar(TLeitorInstrucao& ALeitor, std::string_view APalavra, const char* AOnde) {
  TSimbolo s = ALeitor.Proximo();
  if (!s.E(APalavra)) Inesperado(s, AOnde);
}

void EsperarFim(TLeitorInstrucao& ALeitor) {
  TSimbolo s = ALeitor.Proximo();
  if (s.Tipo != TTipo::Fim) Inesperado(s, "onde a instrução deveria terminar");
}

// IF EXISTS / IF NOT EXISTS, when present.
bool Se(TLeitorInstrucao& ALeitor, bool ANao) {
  // Consumes nothing unless IF comes next; ANao chooses between IF NOT EXISTS and IF EXISTS. The
  // result lets DROP insist on the clause.
  if (!ALeitor.Espiar().E("IF")) return false;
  ALeitor.Proximo();
  if (ANao) Esperar(ALeitor, "NOT", "depois de IF");
  Esperar(ALeitor, "EXISTS", "depois de IF");
  return true;
}

// Session variables dumps set; anything else (autocommit, sql_log_bin,
// debug settings, ...) is not a dump's business.
bool VariavelDeDump(const TSimbolo& ANome) {
  for (const char* v :
       {"CHARACTER_SET_CLIENT", "CHARACTER_SET_RESULTS", "CHARACTER_SET_CONNECTION",
        "COLLATION_CONNECTION", "SQL_MODE", "TIME_ZONE", "FOREIGN_KEY_CHECKS", "UNIQUE_CHECKS",
        "SQL_NOTES", "NOTE_VERBOSITY", "CHECK_CONSTRAINT_CHECKS", "SQL_QUOTE_SHOW_CREATE"}) {
    // The name's text is rewrapped as a word, so a backtick-quoted `sql_mode` is compared the same
    // way as a bare sql_mode.
    TSimbolo s{TTipo::Palavra, ANome.Valor};
    if (s.E(v)) return true;
  }
  return false;
}

// One value of a row: a number, a text, NULL, DEFAULT, TRUE, FALSE, with
// signs, a character set introducer (_binary '...') or X'..'/B'..'/N'..'.
void Literal(TLeitorInstrucao& ALeitor) {
  TSimbolo s = ALeitor.Proximo();
  while (s.E('-') || s.E('+')) s = ALeitor.Proximo();
  if (s.Tipo == TTipo::Numero) return;
  if (s.Tipo == TTipo::Texto) {
    while (ALeitor.Espiar().Tipo == TTipo::Texto) ALeitor.Proximo();  // 'a' 'b'
    return;
  }
  if (s.E("NULL") || s.E("DEFAULT") || s.E("TRUE") || s.E("FALSE")) return;
  // An introducer is a word longer than one character that starts with '_', e.g. _binary or
  // _utf8mb4. It may take a text or a number; X, B and N take only a text.
  const bool introdutor = s.Tipo == TTipo::Palavra && s.Valor.size() > 1 && s.Valor[0] == '_';
  const bool prefixo = s.E("X") || s.E("B") || s.E("N");
  if (introdutor || prefixo) {
    TSimbolo v = ALeitor.Proximo();
    if (v.Tipo == TTipo::Texto || (introdutor && v.Tipo == TTipo::Numero)) return;
    Inesperado(v, "num valor de INSERT");
  }
  // Names, expressions and calls all end here, since none of them is a literal.
  Inesperado(s, "num valor de INSERT: só valores literais");
}

// A quote the reader found open, or a second statement: the server reads the
// rest otherwise than the check did.
void LidoComoOServidor(const TSimbolo& ASimbolo, const char* AOnde) {
  // A lone quote symbol means the reader found a quote left open, and ';' means a second
  // statement; either way the server would read the rest differently.
  if (ASimbolo.E('\'') || ASimbolo.E('"') || ASimbolo.E('`') || ASimbolo.E(';'))
    Inesperado(ASimbolo, AOnde);
}

}  // namespace

// FModo keeps its default until the caller passes the session's mode through AjustarModo.
TVerificadorDump::TVerificadorDump(std::string ABanco, unsigned long AVersaoServidor)
    : FBanco(std::move(ABanco)), FVersao(AVersaoServidor) {}

// Reads "name" or "db.name". The qualifier must equal FBanco exactly, e.g. `outro`.t is refused
// and FBanco.t gives t. The unqualified name returned is the key for FComGatilho and
// FTabelaInserida.
std::string TVerificadorDump::Objeto(TLeitorInstrucao& ALeitor) {
  TSimbolo nome = ALeitor.Proximo();
  if (!nome.NomeOuPalavra()) Inesperado(nome, "no lugar de um nome");
  if (!ALeitor.Espiar().E('.')) return nome.Valor;
  ALeitor.Proximo();
  TSimbolo objeto = ALeitor.Proximo();
  if (!objeto.NomeOuPalavra()) Inesperado(objeto, "no lugar de um nome");
  if (nome.Valor != FBanco)
    Recusar("o objeto " + nome.Valor + "." + objeto.Valor +
            " é de outro banco de dados: a restauração só escreve em " + FBanco);
  return objeto.Valor;
}

TVerificadorDump::TResultado TVerificadorDump::Verificar(std::string_view AInstrucao) {
  TLeitorInstrucao leitor(AInstrucao, FModo, FVersao);
  const TSimbolo primeira = leitor.Proximo();
  // A statement the reader sees as empty, such as one holding only comments, runs nothing.
  if (primeira.Tipo == TTipo::Fim) return TResultado::Vazia;
  if (primeira.E("CREATE")) {
    Criar(leitor);
  } else if (primeira.E("DROP")) {
    Remover(leitor);
  } else if (primeira.E("INSERT") || primeira.E("REPLACE")) {
    // REPLACE, and an INSERT with IGNORE or a priority word, fall through to Executar; only a
    // plain INSERT gives Linhas.
    if (Inserir(leitor) && primeira.E("INSERT")) return TResultado::Linhas;
  } else if (primeira.E("LOCK")) {
    Travar(leitor);
    return TResultado::Trava;
  } else if (primeira.E("UNLOCK")) {
    TSimbolo s = leitor.Proximo();
    if (!s.E("TABLES") && !s.E("TABLE")) Inesperado(s, "depois de UNLOCK");
    EsperarFim(leitor);
    return TResultado::Trava;
  } else if (primeira.E("ALTER")) {
    // The only ALTER accepted is ALTER TABLE name DISABLE|ENABLE KEYS, with nothing after it.
    Esperar(leitor, "TABLE", "depois de ALTER: só ALTER TABLE ... DISABLE/ENABLE KEYS");
    Objeto(leitor);
    TSimbolo s = leitor.Proximo();
    if (!s.E("DISABLE") && !s.E("ENABLE")) Inesperado(s, "em ALTER TABLE: só DISABLE/ENABLE KEYS");
    Esperar(leitor, "KEYS", "em ALTER TABLE");
    EsperarFim(leitor);
  } else if (primeira.E("SET")) {
    Definir(leitor);
    return TResultado::Sessao;
  } else if (primeira.E("SELECT") || primeira.E("DO")) {
    // SELECT and DO are accepted only as SETVAL of a sequence.
    DefinirSequencia(leitor);
  } else {
    Inesperado(primeira, "no começo da instrução");
  }
  return TResultado::Executar;
}

void TVerificadorDump::Criar(TLeitorInstrucao& ALeitor) {
  TSimbolo s = ALeitor.Proximo();
  if (s.E("OR")) {
    Esperar(ALeitor, "REPLACE", "depois de CREATE OR");
    s = ALeitor.Proximo();
  }
  // Clauses before the kind of object: ALGORITHM=, DEFINER=, SQL SECURITY,
  // AGGREGATE. The definer is kept as the dump says.
  for (;; s = ALeitor.Proximo()) {
    // Leading clauses may come in any order and repeat; the first other word ends the loop and
    // must name the kind of object. ALGORITHM takes one symbol after '='.
    if (s.E("ALGORITHM")) {
      if (!ALeitor.Proximo().E('=')) Inesperado(s, "sem =");
      ALeitor.Proximo();
    } else if (s.E("DEFINER")) {
      if (!ALeitor.Proximo().E('=')) Inesperado(s, "sem =");
      const TSimbolo conta = ALeitor.Proximo();
      // DEFINER accepts CURRENT_USER, CURRENT_USER() or user@host; for 'root'@'%' the account is
      // the text 'root', then '@' and '%' are consumed.
      if (conta.E("CURRENT_USER") && ALeitor.Espiar().E('(')) {
        ALeitor.Proximo();
        if (!ALeitor.Proximo().E(')')) Inesperado(conta, "em DEFINER");
      } else if (ALeitor.Espiar().E('@')) {
        ALeitor.Proximo();
        ALeitor.Proximo();
      }
    } else if (s.E("SQL")) {
      Esperar(ALeitor, "SECURITY", "depois de SQL");
      ALeitor.Proximo();
    } else if (!s.E("AGGREGATE")) {
      break;
    }
  }
  if (s.E("TABLE")) {
    Tabela(ALeitor);
  } else if (s.E("VIEW") || s.E("EVENT")) {
    // Only the name is checked; the body after it is not read.
    Se(ALeitor, true);
    Objeto(ALeitor);
  } else if (s.E("SEQUENCE")) {
    Se(ALeitor, true);
    Objeto(ALeitor);
    // Its options are numbers and words: no body the server keeps unread.
    for (TSimbolo o = ALeitor.Proximo(); o.Tipo != TTipo::Fim; o = ALeitor.Proximo())
      LidoComoOServidor(o, "na definição da sequência");
  } else if (s.E("PROCEDURE") || s.E("FUNCTION")) {
    Se(ALeitor, true);
    Objeto(ALeitor);
    // CREATE FUNCTION f RETURNS STRING SONAME 'lib.so' loads a library into
    // the server; a stored function has a parameter list.
    if (s.E("FUNCTION") && ALeitor.Espiar().E("RETURNS"))
      Recusar("CREATE FUNCTION ... SONAME carrega uma biblioteca no servidor");
  } else if (s.E("TRIGGER")) {
    Se(ALeitor, true);
    Objeto(ALeitor);
    TSimbolo quando = ALeitor.Proximo();
    if (!quando.E("BEFORE") && !quando.E("AFTER")) Inesperado(quando, "em CREATE TRIGGER");
    // Events may be joined with OR, e.g. BEFORE INSERT OR UPDATE ON t; each must be INSERT, UPDATE
    // or DELETE.
    for (TSimbolo evento = ALeitor.Proximo();; evento = ALeitor.Proximo()) {
      if (!evento.E("INSERT") && !evento.E("UPDATE") && !evento.E("DELETE"))
        Inesperado(evento, "em CREATE TRIGGER");
      if (!ALeitor.Espiar().E("OR")) break;
      ALeitor.Proximo();
    }
    Esperar(ALeitor, "ON", "em CREATE TRIGGER");
    FComGatilho.insert(Objeto(ALeitor));
  } else if (s.E("DATABASE") || s.E("SCHEMA")) {
    // Creating or replacing the database is handled by the caller, so it is refused here.
    Recusar("CREATE OR REPLACE DATABASE apagaria um banco de dados");
  } else {
    Inesperado(s, "depois de CREATE");
  }
}

void TVerificadorDump::Tabela(TLeitorInstrucao& ALeitor) {
  Se(ALeitor, true);
  Objeto(ALeitor);
  // The rest is the table's definition: no query, and no other database's
  // table but as a foreign key's parent (MERGE UNION=(...) would write to
  // it). Three-part names do not occur in a table definition.
  bool referencia = false;
  // referencia holds only for the symbol right after REFERENCES and is cleared by every other one.
  // "REFERENCES `x`.`p` (id)" passes, while "UNION=(`x`.`t`)" is refused because no REFERENCES
  // precedes it.
  for (TSimbolo s = ALeitor.Proximo(); s.Tipo != TTipo::Fim; s = ALeitor.Proximo()) {
    if (s.E("SELECT")) Recusar("CREATE TABLE ... SELECT lê outras tabelas");
    LidoComoOServidor(s, "na definição da tabela");
    if (s.E("REFERENCES")) {
      referencia = true;
      continue;
    }
    // A name followed by '.' is a qualifier; the object after the dot is consumed so it is not
    // read as a qualifier itself.
    if (s.NomeOuPalavra() && ALeitor.Espiar().E('.')) {
      ALeitor.Proximo();
      TSimbolo objeto = ALeitor.Proximo();
      if (!referencia && s.Valor != FBanco)
        Recusar("o objeto " + s.Valor + "." + objeto.Valor +
                " é de outro banco de dados: a restauração só escreve em " + FBanco);
    }
    referencia = false;
  }
}

void TVerificadorDump::Remover(TLeitorInstrucao& ALeitor) {
  TSimbolo tipo = ALeitor.Proximo();
  bool conhecido = false;
  for (const char* t :
       {"TABLE", "TABLES", "VIEW", "PROCEDURE", "FUNCTION", "TRIGGER", "EVENT", "SEQUENCE"})
    conhecido = conhecido || tipo.E(t);
  if (!conhecido) Inesperado(tipo, "depois de DROP");
  // A DROP without IF EXISTS is refused outright, whatever it names.
  if (!Se(ALeitor, false)) Recusar("DROP " + tipo.Valor + " sem IF EXISTS não é de um dump");
  // Takes a comma-separated list of names, each checked by Objeto, then an optional RESTRICT or
  // CASCADE, then the end.
  for (;;) {
    Objeto(ALeitor);
    if (!ALeitor.Espiar().E(',')) break;
    ALeitor.Proximo();
  }
  TSimbolo s = ALeitor.Proximo();
  if (s.E("RESTRICT") || s.E("CASCADE")) s = ALeitor.Proximo();
  if (s.Tipo != TTipo::Fim) Inesperado(s, "depois dos nomes de DROP");
}

bool TVerificadorDump::Inserir(TLeitorInstrucao& ALeitor) {
  TSimbolo s = ALeitor.Proximo();
  bool simples = true;
  // Any number of these words may precede INTO; a single one makes the INSERT not plain.
  while (s.E("LOW_PRIORITY") || s.E("DELAYED") || s.E("HIGH_PRIORITY") || s.E("IGNORE")) {
    simples = false;
    s = ALeitor.Proximo();
  }
  if (!s.E("INTO")) Inesperado(s, "em INSERT: só INSERT INTO tabela ... VALUES");
  const std::string tabela = Objeto(ALeitor);
  // Set before the trigger check, so it holds the table even for a refused statement.
  FTabelaInserida = tabela;
  if (FComGatilho.count(tabela))
    Recusar("a tabela " + tabela +
            " recebeu um gatilho antes destes dados: ele seria executado pela restauração");
  s = ALeitor.Proximo();
  if (s.E('(')) {
    // Names alternate with commas up to ')'. An empty "()" skips the loop and is accepted at the
    // check below.
    for (s = ALeitor.Proximo(); s.NomeOuPalavra(); s = ALeitor.Proximo()) {
      s = ALeitor.Proximo();
      if (s.E(')')) break;
      if (!s.E(',')) Inesperado(s, "na lista de colunas");
    }
    if (!s.E(')')) Inesperado(s, "na lista de colunas");
    s = ALeitor.Proximo();
  }
  if (!s.E("VALUES") && !s.E("VALUE")) Inesperado(s, "em INSERT: só INSERT ... VALUES");
  // Rows are parenthesised literal lists separated by commas. The statement must end after a row,
  // so a trailing clause such as ON DUPLICATE KEY UPDATE is refused.
  for (;;) {
    s = ALeitor.Proximo();
    if (!s.E('(')) Inesperado(s, "em INSERT ... VALUES");
    for (;;) {
      Literal(ALeitor);
      s = ALeitor.Proximo();
      if (s.E(')')) break;
      if (!s.E(',')) Inesperado(s, "num valor de INSERT: só valores literais");
    }
    s = ALeitor.Proximo();
    if (s.Tipo == TTipo::Fim) return simples;
    if (!s.E(',')) Inesperado(s, "depois de uma linha de INSERT");
  }
}

void TVerificadorDump::Travar(TLeitorInstrucao& ALeitor) {
  TSimbolo s = ALeitor.Proximo();
  if (!s.E("TABLES") && !s.E("TABLE")) Inesperado(s, "depois de LOCK");
  for (;;) {
    Objeto(ALeitor);
    s = ALeitor.Proximo();
    if (s.E("AS")) s = ALeitor.Proximo();
    // A name that is not a lock word is taken as an alias: in "t a READ", a is the alias, while in
    // "t READ" there is none.
    if (s.NomeOuPalavra() && !s.E("READ") && !s.E("WRITE") && !s.E("LOW_PRIORITY"))
      s = ALeitor.Proximo();  // alias
    if (s.E("LOW_PRIORITY")) s = ALeitor.Proximo();
    if (s.E("READ")) {
      if (ALeitor.Espiar().E("LOCAL")) ALeitor.Proximo();
    } else if (s.E("WRITE")) {
      if (ALeitor.Espiar().E("CONCURRENT")) ALeitor.Proximo();
    } else {
      Inesperado(s, "em LOCK TABLES");
    }
    s = ALeitor.Proximo();
    if (s.Tipo == TTipo::Fim) return;
    if (!s.E(',')) Inesperado(s, "em LOCK TABLES");
  }
}

void TVerificadorDump::Definir(TLeitorInstrucao& ALeitor) {
  TSimbolo s = ALeitor.Proximo();
  // SET NAMES, SET CHARSET and SET CHARACTER SET take a character set and an optional COLLATE,
  // then must end.
  if (s.E("NAMES") || s.E("CHARSET") || s.E("CHARACTER")) {
    if (s.E("CHARACTER")) Esperar(ALeitor, "SET", "depois de SET CHARACTER");
    s = ALeitor.Proximo();
    if (!s.NomeOuPalavra() && s.Tipo != TTipo::Texto) Inesperado(s, "em SET NAMES");
    s = ALeitor.Proximo();
    if (s.E("COLLATE")) {
      s = ALeitor.Proximo();
      if (!s.NomeOuPalavra() && s.Tipo != TTipo::Texto) Inesperado(s, "em SET NAMES");
      s = ALeitor.Proximo();
    }
    if (s.Tipo != TTipo::Fim) Inesperado(s, "em SET NAMES");
    return;
  }
  for (;;) {
    // The variable: @user, @@[SESSION.|LOCAL.]name, [SESSION|LOCAL] name.
    if (s.E('@') && !ALeitor.Espiar().E('@')) {
      ALeitor.Proximo();  // a user variable's name
    } else {
      if (s.E('@')) {
        ALeitor.Proximo();
        s = ALeitor.Proximo();
        // A dotted prefix must be SESSION or LOCAL: @@SESSION.sql_mode passes, @@GLOBAL.sql_mode
        // is refused.
        if (ALeitor.Espiar().E('.')) {
          if (!s.E("SESSION") && !s.E("LOCAL"))
            Recusar("SET de uma variável " + s.Valor + " (só variáveis da sessão)");
          ALeitor.Proximo();
          s = ALeitor.Proximo();
        }
      } else if (s.E("SESSION") || s.E("LOCAL")) {
        s = ALeitor.Proximo();
      } else if (s.E("GLOBAL") || s.E("PERSIST") || s.E("PERSIST_ONLY")) {
        Recusar("SET " + s.Valor + " muda o servidor, não a sessão da restauração");
      }
      if (!s.NomeOuPalavra()) Inesperado(s, "em SET");
      if (!VariavelDeDump(s)) Recusar("SET " + s.Valor + " não é das variáveis que um dump define");
    }
    s = ALeitor.Proximo();
    // ':=' arrives as ':' then '=', and both spellings are accepted.
    if (s.E(':')) s = ALeitor.Proximo();
    if (!s.E('=')) Inesperado(s, "em SET");
    // The value: literals, names and variables; nothing called.
    int partes = 0;
    // The value runs up to ',' or the end. partes counts its symbols, so "SET sql_mode=" with no
    // value is refused. '(' refuses any function call or subquery.
    for (s = ALeitor.Proximo(); s.Tipo != TTipo::Fim && !s.E(',');
         s = ALeitor.Proximo(), ++partes) {
      if (s.E('(')) Recusar("SET com uma expressão que chama uma função ou consulta");
      if (!s.NomeOuPalavra() && s.Tipo != TTipo::Texto && s.Tipo != TTipo::Numero && !s.E('@') &&
          !s.E('.') && !s.E('-') && !s.E('+'))
        Inesperado(s, "num valor de SET");
      if (s.E("SELECT") || s.E("FOR")) Inesperado(s, "num valor de SET");
    }
    if (partes == 0) Inesperado(s, "sem valor em SET");
    if (s.Tipo == TTipo::Fim) return;
    // The symbol after the ',' starts the next assignment of the same SET.
    s = ALeitor.Proximo();
  }
}

void TVerificadorDump::DefinirSequencia(TLeitorInstrucao& ALeitor) {
  Esperar(ALeitor, "SETVAL", "no começo da instrução: só SETVAL de uma sequência");
  if (!ALeitor.Proximo().E('(')) Recusar("SETVAL sem parênteses");
  Objeto(ALeitor);
  // After the sequence name, each ',' must be followed by one literal until ')', e.g. SETVAL(s,
  // 100, 0).
  for (TSimbolo s = ALeitor.Proximo(); !s.E(')'); s = ALeitor.Proximo()) {
    if (!s.E(',')) Inesperado(s, "em SETVAL");
    Literal(ALeitor);
  }
  EsperarFim(ALeitor);
}

// DEFAULT and '=' are skipped wherever they appear. Each option word takes an optional '=' and
// then a name or a text, so "DEFAULT CHARACTER SET = utf8mb4 COLLATE utf8mb4_bin" passes.
void TVerificadorDump::VerificarOpcoesBanco(std::string_view AOpcoes) {
  TLeitorInstrucao leitor(AOpcoes, FModo, FVersao);
  for (TSimbolo s = leitor.Proximo(); s.Tipo != TTipo::Fim; s = leitor.Proximo()) {
    if (s.E("DEFAULT") || s.E('=')) continue;
    if (s.E("CHARACTER")) {
      Esperar(leitor, "SET", "depois de CHARACTER");
    } else if (!s.E("CHARSET") && !s.E("COLLATE") && !s.E("COMMENT")) {
      Inesperado(s, "nas opções de um banco de dados");
    }
    s = leitor.Proximo();
    if (s.E('=')) s = leitor.Proximo();
    if (!s.NomeOuPalavra() && s.Tipo != TTipo::Texto) Inesperado(s, "nas opções de um banco");
  }
}

}  // namespace velmarith
