/*
 * Turns SQL text into statements as it arrives. Alimentar appends each piece to FTexto and calls
 * Varrer, a one-pass state machine that resumes at FPosicao. Its state (quote, comment,
 * conditional comment, delimiter, lines) lives in members, so a piece may end anywhere, even
 * mid-token. Each finished statement goes to the receptor as a view into FTexto; the next
 * Alimentar erases that text. Terminar runs a last scan with AFim set, so pending decisions are
 * taken with the text there is, then delivers or raises. TModoSQL::De reads the two sql_mode words
 * that move where quotes end.
 */
#include "Restauracao/DivisorSQL.h"

#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

bool Branco(char AC) { return AC == ' ' || AC == '\t' || AC == '\n' || AC == '\r' || AC == '\f'; }

// "--" opens a comment only when a blank or a control character follows it.
bool FimDeTraco(char AC) { return static_cast<unsigned char>(AC) <= ' '; }

// Case-insensitive prefix test that folds only the text's ASCII lowercase letters, so APrefixo
// must be written in uppercase.
bool ComecaSemCaixa(std::string_view ATexto, std::string_view APrefixo) {
  if (ATexto.size() < APrefixo.size()) return false;
  for (size_t i = 0; i < APrefixo.size(); ++i) {
    char c = ATexto[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != APrefixo[i]) return false;
  }
  return true;
}

}  // namespace

// Matches whole comma-separated words, ignoring case: the size check plus the prefix test make an
// exact match. "strict_trans_tables,ansi_quotes" gives AspasNome true and SemEscapes false.
// Unknown words are skipped, and an empty mode gives both false.
TModoSQL TModoSQL::De(std::string_view ASqlMode) {
  TModoSQL modo;
  while (!ASqlMode.empty()) {
    const size_t virgula = ASqlMode.find(',');
    const std::string_view palavra = ASqlMode.substr(0, virgula);
    if (palavra.size() == 20 && ComecaSemCaixa(palavra, "NO_BACKSLASH_ESCAPES"))
      modo.SemEscapes = true;
    else if (palavra.size() == 11 && ComecaSemCaixa(palavra, "ANSI_QUOTES"))
      modo.AspasNome = true;
    // With no comma left, the whole rest is dropped, which ends the loop.
    ASqlMode.remove_prefix(virgula == std::string_view::npos ? ASqlMode.size() : virgula + 1);
  }
  return modo;
}

TDivisorSQL::TDivisorSQL(TReceptor AReceptor) : FReceptor(std::move(AReceptor)) {}

void TDivisorSQL::Alimentar(std::string_view APedaco) {
  // Text already delivered, or blanks and comments before a statement's
  // first code, is not needed again: the state says where we are.
  size_t corte = FTemCodigo ? FInicio : FPosicao;
  // The cut keeps every offset valid. With code at FInicio 40 and FPosicao 100, erasing 40 leaves
  // FInicio 0 and FPosicao 60. Without code, FInicio is at or before FPosicao, so it becomes 0.
  // Views passed to the receptor have expired by now, so the erase cannot invalidate one.
  if (corte > 0) {
    FTexto.erase(0, corte);
    FPosicao -= corte;
    FInicio = FInicio > corte ? FInicio - corte : 0;
  }
  FTexto.append(APedaco);
  Varrer(false);
}

void TDivisorSQL::Terminar() {
  Varrer(true);
  // Messages name the line where the open statement's code starts, not the end of the file.
  const std::string linha = std::to_string(FLinhaInicio);
  if (FEstado == TEstado::Aspas)
    throw EvmErro("O arquivo termina dentro de um texto entre aspas aberto na instrução da linha " +
                  linha);
  if (FEstado == TEstado::ComentarioBloco || FCondicional)
    throw EvmErro("O arquivo termina dentro de um comentário /* */ (instrução da linha " + linha +
                  ")");
  // The last statement has no delimiter after it and runs to the end of the text.
  if (FTemCodigo) Entregar(FTexto.size());
  FTexto.clear();
  FInicio = FPosicao = 0;
  FTemCodigo = false;
}

// Delivers FInicio up to AFim; AFim is where the delimiter starts, so the delimiter is left out.
void TDivisorSQL::Entregar(size_t AFim) {
  FReceptor(std::string_view(FTexto).substr(FInicio, AFim - FInicio), FLinhaInicio);
}

// Called only at a 'd' or 'D' before any code of a statement. Returning false pauses the scan.
// Returning true with AConsumido false means the line is ordinary code.
bool TDivisorSQL::TratarComandoDelimitador(size_t& AIndice, bool AFim, bool& AConsumido) {
  AConsumido = false;
  std::string_view resto = std::string_view(FTexto).substr(AIndice);
  size_t fimLinha = resto.find('\n');
  if (fimLinha == std::string_view::npos) {
    // "DELIMITER" may still be coming; decide once the line is whole.
    if (!AFim && (resto.size() < 10 || ComecaSemCaixa(resto, "DELIMITER"))) return false;
    fimLinha = resto.size();
  }
  std::string_view linha = resto.substr(0, fimLinha);
  // DELIMITER must be followed by a blank, so "DELETE" and "DELIMITERX" are read on as code.
  if (!ComecaSemCaixa(linha, "DELIMITER") || linha.size() < 10 || !Branco(linha[9])) return true;
  size_t inicio = 10;
  while (inicio < linha.size() && Branco(linha[inicio])) ++inicio;
  size_t fim = inicio;
  while (fim < linha.size() && !Branco(linha[fim])) ++fim;
  if (fim == inicio)
    throw EvmErro("DELIMITER sem o novo delimitador na linha " + std::to_string(FLinha));
  FDelimitador.assign(linha.substr(inicio, fim - inicio));
  // Stops on the line break rather than past it, so the scan counts that line. "DELIMITER ;;\n"
  // sets ";;" and moves AIndice 12 characters ahead. FInicio follows it, so the command stays out
  // of the next statement.
  AIndice += fimLinha;  // the line break is counted by the scan
  FInicio = AIndice;
  AConsumido = true;
  return true;
}

// Longer than the rest on purpose: one pass of one state machine over the
// text (quotes, comments, version comments, delimiters), whose states share
// every local; split up, each piece would need all of them.
void TDivisorSQL::Varrer(bool AFim) {
  const char* t = FTexto.data();
  const size_t n = FTexto.size();
  size_t i = FPosicao;
  // Returns from the scan when a decision needs characters not read yet.
  auto faltam = [&](size_t AQuantos) { return i + AQuantos > n && !AFim; };
  while (i < n) {
    const char c = t[i];
    switch (FEstado) {
      case TEstado::Aspas:
        // A backslash escapes the next character in '...' and in "..." strings. It does not in
        // `...` names, under NO_BACKSLASH_ESCAPES, or in "..." names under ANSI_QUOTES. Skipping
        // two characters keeps \' from closing the quote.
        if (c == '\\' && FAspa != '`' && !FModo.SemEscapes && !(FAspa == '"' && FModo.AspasNome)) {
          if (faltam(2)) goto parar;
          if (i + 1 < n && t[i + 1] == '\n') ++FLinha;
          i += 2;
          continue;
        }
        // A doubled quote needs no case of its own: the first closes the quote, and the second,
        // read in Codigo, opens it again at once.
        if (c == FAspa)
          FEstado = TEstado::Codigo;
        else if (c == '\n')
          ++FLinha;
        ++i;
        continue;
      case TEstado::ComentarioLinha:
        if (c == '\n') {
          FEstado = TEstado::Codigo;
          ++FLinha;
        }
        ++i;
        continue;
      case TEstado::ComentarioBloco:
        if (c == '*') {
          if (faltam(2)) goto parar;
          if (i + 1 < n && t[i + 1] == '/') {
            FEstado = TEstado::Codigo;
            i += 2;
            continue;
          }
        } else if (c == '\n') {
          ++FLinha;
        }
        ++i;
        continue;
      case TEstado::Codigo:
        break;
    }

    // DELIMITER is a command only before a statement's first code and outside conditional
    // comments, as in the client.
    if (!FTemCodigo && !FCondicional && (c == 'd' || c == 'D')) {
      bool consumido;
      if (!TratarComandoDelimitador(i, AFim, consumido)) goto parar;
      if (consumido) continue;
    }
    if (c == FDelimitador[0] && !FCondicional) {
      const size_t tamanho = FDelimitador.size();
      if (faltam(tamanho)) goto parar;
      if (FTexto.compare(i, tamanho, FDelimitador) == 0) {
        // A delimiter after only blanks and comments delivers nothing, so empty statements are
        // dropped.
        if (FTemCodigo) Entregar(i);
        i += tamanho;
        FInicio = i;
        FTemCodigo = false;
        continue;
      }
    }
    switch (c) {
      case '\n':
        ++FLinha;
        ++i;
        continue;
      case ' ':
      case '\t':
      case '\r':
      case '\f':
        ++i;
        continue;
      case '#':
        FEstado = TEstado::ComentarioLinha;
        ++i;
        continue;
      case '-':
        if (faltam(3)) goto parar;
        // "--" starts a comment only before a blank, a control character or the end of the text,
        // so "a--1" stays code. faltam(3) waits for that third character.
        if (i + 1 < n && t[i + 1] == '-' && (i + 2 >= n || FimDeTraco(t[i + 2]))) {
          FEstado = TEstado::ComentarioLinha;
          i += 2;
          continue;
        }
        break;
      case '/':
        if (faltam(4)) goto parar;
        if (i + 1 < n && t[i + 1] == '*') {
          const bool condicional =
              (i + 2 < n && t[i + 2] == '!') || (i + 3 < n && t[i + 2] == 'M' && t[i + 3] == '!');
          if (!condicional) {
            FEstado = TEstado::ComentarioBloco;
            i += 2;
            continue;
          }
          // The "/" falls through and is counted as code, so the markers stay in the statement the
          // server receives.
          FCondicional = true;
        }
        break;
      case '*':
        if (FCondicional) {
          if (faltam(2)) goto parar;
          if (i + 1 < n && t[i + 1] == '/') {
            FCondicional = false;
            i += 2;
            continue;
          }
        }
        break;
      case '\'':
      case '"':
      case '`':
        // The opening quote falls through to start the statement's code; the characters after it
        // are read in the Aspas state.
        FAspa = c;
        FEstado = TEstado::Aspas;
        break;
      default:
        break;
    }
    // The first code character fixes the statement's start, so leading blanks and comments are
    // never delivered.
    if (!FTemCodigo) {
      FTemCodigo = true;
      FInicio = i;
      FLinhaInicio = FLinha;
    }
    ++i;
  }
parar:
  // Saving the position is all the resume needs, since every other piece of state is already in
  // members.
  FPosicao = i;
}

}  // namespace velmarith
