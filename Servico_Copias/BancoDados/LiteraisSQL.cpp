/*
 * Turns each column value of a dump row into MySQL literal text. FormaDoCampo picks one form per
 * column from the field's type and character set: bare, quoted and escaped, or hex.
 * AcrescentarLiteral then appends one value in that form to the row being built, with NULL for an
 * absent value. The helpers above them classify types and do the quoting and hex work, and none of
 * them keeps state.
 */
#include "BancoDados/LiteraisSQL.h"

#include <mysql.h>

namespace velmarith {

namespace {

// The character set number the server gives binary data.
constexpr unsigned CONJUNTO_BINARIO = 63;

// Types whose text from the server goes into the dump unquoted, YEAR among them.
bool TipoNumerico(enum_field_types ATipo) {
  switch (ATipo) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_YEAR:
      return true;
    default:
      return false;
  }
}

// Types whose bytes may be binary: strings, BLOBs and geometry.
bool TipoCadeia(enum_field_types ATipo) {
  switch (ATipo) {
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_GEOMETRY:
      return true;
    default:
      return false;
  }
}

// Gives the escape sequence for a byte that cannot stand as itself inside a quoted literal, or
// nullptr for one that can; AcrescentarTexto decides by testing the result for null.
const char* Escape(char c) {
  switch (c) {
    case '\0':
      return "\\0";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\x1A':
      return "\\Z";
    case '"':
      return "\\\"";
    case '\'':
      return "\\'";
    case '\\':
      return "\\\\";
    default:
      return nullptr;
  }
}

void AcrescentarTexto(std::string& ALinha, std::string_view AValor) {
  ALinha += '\'';
  // Plain stretches go in whole; most text has nothing to escape.
  size_t inicio = 0;
  for (size_t i = 0; i < AValor.size(); ++i) {
    if (const char* escape = Escape(AValor[i])) {
      // Before each escaped byte, the plain run since inicio is copied, then the escape, and
      // inicio moves past the byte. For a'b, "a" is appended at i=1, then \', and the final append
      // adds b, giving 'a\'b'.
      ALinha.append(AValor, inicio, i - inicio);
      ALinha += escape;
      inicio = i + 1;
    }
  }
  ALinha.append(AValor, inicio, AValor.size() - inicio);
  ALinha += '\'';
}

void AcrescentarHexadecimal(std::string& ALinha, std::string_view AValor) {
  // An empty value has no digits to follow 0x, so it is written as the empty string.
  if (AValor.empty()) {
    ALinha += "''";
    return;
  }
  static constexpr char DIGITOS[] = "0123456789ABCDEF";
  size_t inicio = ALinha.size();
  // The string grows once, by 2 for "0x" plus 2 per byte, and is then filled through a pointer; a
  // 3-byte value adds 8 characters.
  ALinha.resize(inicio + 2 + 2 * AValor.size());
  char* saida = ALinha.data() + inicio;
  *saida++ = '0';
  *saida++ = 'x';
  for (char c : AValor) {
    // The cast keeps bytes above 0x7F from indexing negatively: byte 0xAB gives A, then B.
    auto byte = static_cast<unsigned char>(c);
    *saida++ = DIGITOS[byte >> 4];
    *saida++ = DIGITOS[byte & 0x0F];
  }
}

}  // namespace

// The checks run in order, so BIT is hex whatever its character set, and JSON is text before the
// character-set test can claim it.
TFormaValor FormaDoCampo(const MYSQL_FIELD& ACampo) {
  if (TipoNumerico(ACampo.type)) return TFormaValor::Numero;
  if (ACampo.type == MYSQL_TYPE_BIT) return TFormaValor::Binario;
  // JSON of MySQL 8 comes labelled binary but is text to the server.
  if (ACampo.type == MYSQL_TYPE_JSON) return TFormaValor::Texto;
  // A string or BLOB column under a text character set stays text; only the binary set makes it
  // hex.
  if (TipoCadeia(ACampo.type) && ACampo.charsetnr == CONJUNTO_BINARIO) return TFormaValor::Binario;
  return TFormaValor::Texto;
}

void AcrescentarLiteral(std::string& ALinha, std::optional<std::string_view> AValor,
                        TFormaValor AForma) {
  if (!AValor) {
    ALinha += "NULL";
    return;
  }
  switch (AForma) {
    case TFormaValor::Numero:
      ALinha += *AValor;
      break;
    case TFormaValor::Texto:
      AcrescentarTexto(ALinha, *AValor);
      break;
    case TFormaValor::Binario:
      AcrescentarHexadecimal(ALinha, *AValor);
      break;
  }
}

}  // namespace velmarith
