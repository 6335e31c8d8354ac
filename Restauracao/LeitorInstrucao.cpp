/*
 * Splits the text of one statement into tokens. Proximo skips blanks and comments (Pular) and then
 * reads one token by its first character: a quote goes to Citado, a letter, digit or ".digit" goes
 * to NumeroOuPalavra, and anything else becomes a one-character Sinal. FPos is the only state and
 * moves forward as tokens are read; Espiar reads a token and then puts FPos back. FModo decides
 * how quotes and backslashes end, and FVersao decides which conditional comments count as code.
 */
#include "Restauracao/LeitorInstrucao.h"

namespace velmarith {

namespace {

bool Letra(char AC) {
  // Bytes of 0x80 and above count as name characters, so a UTF-8 name stays one word instead of
  // breaking into signs.
  return (AC >= 'a' && AC <= 'z') || (AC >= 'A' && AC <= 'Z') || (AC >= '0' && AC <= '9') ||
         AC == '_' || AC == '$' || static_cast<unsigned char>(AC) >= 0x80;
}

bool Digito(char AC) { return AC >= '0' && AC <= '9'; }

}  // namespace

bool TSimbolo::E(std::string_view APalavra) const {
  if (Tipo != TTipo::Palavra || Valor.size() != APalavra.size()) return false;
  for (size_t i = 0; i < Valor.size(); ++i) {
    char c = Valor[i];
    // Only ASCII a–z are raised to capitals, so APalavra must already be written in capitals for a
    // match.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != APalavra[i]) return false;
  }
  return true;
}

TLeitorInstrucao::TLeitorInstrucao(std::string_view AInstrucao, TModoSQL AModo,
                                   unsigned long AVersao)
    : FTexto(AInstrucao), FModo(AModo), FVersao(AVersao) {}

TSimbolo TLeitorInstrucao::Espiar() {
  const size_t pos = FPos;
  TSimbolo s = Proximo();
  // Restoring FPos means that a peek followed by Proximo returns the same token twice.
  FPos = pos;
  return s;
}

TSimbolo TLeitorInstrucao::Proximo() {
  Pular();
  if (FPos >= FTexto.size()) return {};
  const char c = FTexto[FPos];
  if (c == '`') return Citado(c, TSimbolo::TTipo::Nome);
  if (c == '"') return Citado(c, FModo.AspasNome ? TSimbolo::TTipo::Nome : TSimbolo::TTipo::Texto);
  if (c == '\'') return Citado(c, TSimbolo::TTipo::Texto);
  // ".5" starts a number, while a "." that is not followed by a digit becomes a Sinal.
  if (Letra(c) || (c == '.' && FPos + 1 < FTexto.size() && Digito(FTexto[FPos + 1])))
    return NumeroOuPalavra();
  ++FPos;
  return {TSimbolo::TTipo::Sinal, std::string(1, c)};
}

TSimbolo TLeitorInstrucao::Citado(char AAspa, TSimbolo::TTipo ATipo) {
  // Backslash escapes only in texts, and not under NO_BACKSLASH_ESCAPES.
  const bool escapes = ATipo == TSimbolo::TTipo::Texto && !FModo.SemEscapes;
  std::string valor;
  for (++FPos; FPos < FTexto.size(); ++FPos) {
    const char c = FTexto[FPos];
    // Both the backslash and the escaped character are kept as written, so 'a\'b' gives a\'b, and
    // an escaped quote never closes the text.
    if (c == '\\' && escapes && FPos + 1 < FTexto.size()) {
      valor += c;
      valor += FTexto[++FPos];
      continue;
    }
    if (c == AAspa) {
      // A doubled quote stands for one quote, so 'it''s' gives it's and `a``b` gives a`b.
      if (FPos + 1 < FTexto.size() && FTexto[FPos + 1] == AAspa) {
        valor += AAspa;
        ++FPos;
        continue;
      }
      ++FPos;
      return {ATipo, valor};
    }
    valor += c;
  }
  // Unclosed: the splitter does not deliver such a statement; read it as a
  // character the checks do not accept.
  return {TSimbolo::TTipo::Sinal, std::string(1, AAspa)};
}

TSimbolo TLeitorInstrucao::NumeroOuPalavra() {
  const size_t inicio = FPos;
  auto fim = [&](size_t APos) { return APos >= FTexto.size(); };
  size_t p = FPos;
  // 0x1F and 0b01 are numbers; 0xZZ is a name, as the server reads it.
  if (FTexto[p] == '0' && p + 1 < FTexto.size() && (FTexto[p + 1] == 'x' || FTexto[p + 1] == 'b')) {
    const bool hexa = FTexto[p + 1] == 'x';
    size_t q = p + 2;
    bool valido = q < FTexto.size();
    for (; !fim(q) && Letra(FTexto[q]); ++q) {
      const char c = FTexto[q];
      const bool ok = hexa ? (Digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                           : (c == '0' || c == '1');
      valido = valido && ok;
    }
    if (valido && q > p + 2) {
      FPos = q;
      return {TSimbolo::TTipo::Numero, std::string(FTexto.substr(inicio, q - inicio))};
    }
  }
  while (!fim(p) && Digito(FTexto[p])) ++p;
  bool numero = p > inicio || FTexto[p] == '.';
  if (numero && !fim(p) && FTexto[p] == '.') {
    ++p;
    while (!fim(p) && Digito(FTexto[p])) ++p;
  }
  // The exponent is taken only when a digit follows "e" (or a sign and then a digit). "1.5e3" is a
  // number; in "1e" the "e" is left over and is a letter, so "1e" becomes a word.
  if (numero && !fim(p) && (FTexto[p] == 'e' || FTexto[p] == 'E')) {
    size_t q = p + 1;
    if (!fim(q) && (FTexto[q] == '+' || FTexto[q] == '-')) ++q;
    if (!fim(q) && Digito(FTexto[q])) {
      p = q;
      while (!fim(p) && Digito(FTexto[p])) ++p;
    }
  }
  // Digits followed by a letter are not a number: "1abc" is read again from inicio as one word.
  if (numero && (fim(p) || !Letra(FTexto[p]))) {
    FPos = p;
    return {TSimbolo::TTipo::Numero, std::string(FTexto.substr(inicio, p - inicio))};
  }
  // A name that starts with digits (1abc), or a word.
  p = inicio;
  while (!fim(p) && Letra(FTexto[p])) ++p;
  // This is reached by text such as ".5a": the dot becomes a one-character word, and "5a" is read
  // on the next call.
  if (p == inicio) ++p;  // a lone "."
  FPos = p;
  return {TSimbolo::TTipo::Palavra, std::string(FTexto.substr(inicio, p - inicio))};
}

void TLeitorInstrucao::Pular() {
  while (FPos < FTexto.size()) {
    const std::string_view r = FTexto.substr(FPos);
    const char c = r[0];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      ++FPos;
    } else if (c == '#' || (r.size() >= 2 && r[0] == '-' && r[1] == '-' &&
                            (r.size() == 2 || static_cast<unsigned char>(r[2]) <= ' '))) {
      const size_t fim = r.find('\n');
      FPos = fim == std::string_view::npos ? FTexto.size() : FPos + fim + 1;
    } else if (r.substr(0, 3) == "/*!" || r.substr(0, 4) == "/*M!") {
      // The server reads five digits of version after "/*!" and up to six
      // after "/*M!"; a version above its own makes the whole a comment.
      const bool mariadb = r[2] == 'M';
      size_t p = mariadb ? 4 : 3;
      const size_t maximo = p + (mariadb ? 6 : 5);
      unsigned long versao = 0;
      while (p < r.size() && p < maximo && Digito(r[p]))
        versao = versao * 10 + static_cast<unsigned long>(r[p++] - '0');
      if (versao > FVersao) {
        const size_t fim = r.find("*/", p);
        // An unclosed comment whose version is too high takes in the rest of the statement.
        FPos = fim == std::string_view::npos ? FTexto.size() : FPos + fim + 2;
      } else {
        FPos += p;
      }
    } else if (r.substr(0, 2) == "/*") {
      const size_t fim = r.find("*/", 2);
      FPos = fim == std::string_view::npos ? FTexto.size() : FPos + fim + 2;
    } else if (r.substr(0, 2) == "*/") {
      // This is the close of a conditional comment whose body was read as code; it is consumed
      // here so that it never becomes a token.
      FPos += 2;
    } else {
      return;
    }
  }
}

}  // namespace velmarith
