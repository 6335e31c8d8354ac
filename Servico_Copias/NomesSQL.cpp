/*
 * Writes a MySQL or MariaDB identifier either bare or between backquotes. NomeSql quotes a name
 * when it is empty, starts with a digit or '$', or matches a reserved word ignoring case. It also
 * quotes a name holding any byte other than letters, digits, '_', '$' and bytes of 1- to 3-byte
 * UTF-8 sequences. Any other name is returned unchanged, and NomeCitado always wraps and doubles
 * each inner backquote.
 */
#include "NomesSQL.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmarith {

namespace {

// Reserved words of MySQL 8 and MariaDB together, sorted; quoting a word one
// of them does not reserve is harmless.
constexpr std::array<std::string_view, 282> PALAVRAS_RESERVADAS = {
    "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "ARRAY", "AS", "ASC", "ASENSITIVE",
    "BEFORE", "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE",
    "CHANGE", "CHAR", "CHARACTER", "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT",
    "CONTINUE", "CONVERT", "CREATE", "CROSS", "CUBE", "CUME_DIST", "CURRENT_DATE", "CURRENT_ROLE",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DATABASES",
    "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE",
    "DEFAULT", "DELAYED", "DELETE", "DELETE_DOMAIN_ID", "DENSE_RANK", "DESC", "DESCRIBE",
    "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV", "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL",
    "EACH", "ELSE", "ELSEIF", "EMPTY", "ENCLOSED", "ESCAPED", "EXCEPT", "EXISTS", "EXIT",
    "EXPLAIN", "FALSE", "FETCH", "FIRST_VALUE", "FLOAT", "FLOAT4", "FLOAT8", "FOR", "FORCE",
    "FOREIGN", "FROM", "FULLTEXT", "FUNCTION", "GENERAL", "GENERATED", "GET", "GRANT", "GROUP",
    "GROUPING", "GROUPS", "HAVING", "HIGH_PRIORITY", "HOUR_MICROSECOND", "HOUR_MINUTE",
    "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS", "IGNORE_SERVER_IDS", "IN", "INDEX",
    "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1", "INT2", "INT3", "INT4",
    "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IO_AFTER_GTIDS", "IO_BEFORE_GTIDS", "IS",
    "ITERATE", "JOIN", "JSON_TABLE", "KEY", "KEYS", "KILL", "LAG", "LAST_VALUE", "LATERAL",
    "LEAD", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LINEAR", "LINES", "LOAD", "LOCALTIME",
    "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT", "LOOP", "LOW_PRIORITY",
    "MASTER_BIND", "MASTER_HEARTBEAT_PERIOD", "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH",
    "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "MEMBER", "MIDDLEINT",
    "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD", "MODIFIES", "NATURAL", "NOT",
    "NO_WRITE_TO_BINLOG", "NTH_VALUE", "NTILE", "NULL", "NUMERIC", "OF", "OFFSET", "ON",
    "OPTIMIZE", "OPTIMIZER_COSTS", "OPTION", "OPTIONALLY", "OR", "ORDER", "OUT", "OUTER",
    "OUTFILE", "OVER", "PAGE_CHECKSUM", "PARSE_VCOL_EXPR", "PARTITION", "PERCENT_RANK",
    "POSITION", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE", "RANGE", "RANK", "READ", "READS",
    "READ_WRITE", "REAL", "RECURSIVE", "REFERENCES", "REF_SYSTEM_ID", "REGEXP", "RELEASE",
    "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESTRICT", "RETURN", "RETURNING",
    "REVOKE", "RIGHT", "RLIKE", "ROW", "ROWNUM", "ROWS", "ROW_NUMBER", "SCHEMA", "SCHEMAS",
    "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL", "SLOW",
    "SMALLINT", "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING",
    "SQL_BIG_RESULT", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING",
    "STATS_AUTO_RECALC", "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STORED", "STRAIGHT_JOIN",
    "SYSTEM", "TABLE", "TERMINATED", "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING",
    "TRIGGER", "TRUE", "UNDO", "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE",
    "USING", "UTC_DATE", "UTC_TIME", "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR",
    "VARCHARACTER", "VARYING", "VIRTUAL", "WHEN", "WHERE", "WHILE", "WINDOW", "WITH", "WRITE",
    "XOR", "YEAR_MONTH", "ZEROFILL"};

bool Reservada(std::string_view ANome) {
  // The longest reserved word in the list has 29 characters, so a name over 40 skips the copy and
  // the search.
  if (ANome.size() > 40) return false;
  std::string maiusculo(ANome);
  // Uppercased byte by byte because the list is in capitals: "select" becomes "SELECT", is found,
  // and NomeSql returns "`select`".
  for (char& c : maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // std::binary_search relies on the list staying in ascending byte order; a word added out of
  // place may never be found.
  return std::binary_search(PALAVRAS_RESERVADAS.begin(), PALAVRAS_RESERVADAS.end(), maiusculo);
}

// Each byte is tested alone: continuation bytes 0x80–0xBF pass too, so a BMP character counts as
// free, while any byte from 0xF0 up forces quoting.
bool CaractereLivre(unsigned char c) {
  // Bytes of 1- to 3-byte UTF-8 sequences; 4-byte sequences (lead 0xF0 and
  // above) lie outside the Basic Multilingual Plane.
  return std::isalnum(c) || c == '_' || c == '$' || (c >= 0x80 && c < 0xF0);
}

bool PrecisaCitar(std::string_view ANome) {
  // An empty name cannot stand bare and becomes "``".
  if (ANome.empty()) return true;
  auto primeiro = static_cast<unsigned char>(ANome.front());
  // '$' may appear inside a bare name but not at its start: "$a" and "1a" are quoted while "a$1"
  // is not.
  if (std::isdigit(primeiro) || primeiro == '$') return true;
  for (char c : ANome)
    if (!CaractereLivre(static_cast<unsigned char>(c))) return true;
  // Reserved words are checked last, only for names that could otherwise stand bare.
  return Reservada(ANome);
}

}  // namespace

std::string NomeCitado(std::string_view ANome) {
  std::string resultado = "`";
  for (char c : ANome) {
    // A backquote inside is doubled: "a`b" becomes "`a``b`".
    if (c == '`') resultado += '`';
    resultado += c;
  }
  return resultado + "`";
}

std::string NomeSql(std::string_view ANome) {
  // "order_id" passes every test and comes back as it is; "a-b" holds '-' and comes back as
  // "`a-b`".
  return PrecisaCitar(ANome) ? NomeCitado(ANome) : std::string(ANome);
}

}  // namespace velmarith
