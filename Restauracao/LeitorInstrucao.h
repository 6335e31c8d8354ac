#pragma once
// The tokens of one SQL statement, read as the server reads them: blanks and
// comments are skipped; a conditional comment (/*!40101 ... */,
// /*M!100100 ... */) is code when its version is not above the server's and
// a comment otherwise; quotes end where the session's sql_mode makes them
// end (TModoSQL). Used to decide what a statement is before it runs, so a
// token read differently from the server would be a way around the check:
// when in doubt a token is read as code, which the checks then refuse.

#include <cstdint>
#include <string>
#include <string_view>

#include "Restauracao/DivisorSQL.h"

namespace velmarith {

struct TSimbolo {
  enum class TTipo {
    Fim,
    Palavra,  // keyword or unquoted name, as written
    Nome,     // `...` (or "..." under ANSI_QUOTES), without its quotes
    Texto,    // '...' (or "..."), without its quotes
    Numero,   // 12, -, 1.5e3, 0x1F, 0b01
    Sinal,    // any other single character
  };
  TTipo Tipo = TTipo::Fim;
  std::string Valor;

  // A keyword, compared without case (APalavra in capitals).
  bool E(std::string_view APalavra) const;
  bool E(char ASinal) const {
    return Tipo == TTipo::Sinal && Valor.size() == 1 && Valor[0] == ASinal;
  }
  bool NomeOuPalavra() const { return Tipo == TTipo::Palavra || Tipo == TTipo::Nome; }
};

class TLeitorInstrucao {
 public:
  // AVersao: the server's version as a number (110402 for 11.4.2).
  TLeitorInstrucao(std::string_view AInstrucao, TModoSQL AModo, unsigned long AVersao);

  TSimbolo Proximo();
  TSimbolo Espiar();

 private:
  void Pular();
  TSimbolo Citado(char AAspa, TSimbolo::TTipo ATipo);
  TSimbolo NumeroOuPalavra();

  std::string_view FTexto;
  TModoSQL FModo;
  unsigned long FVersao;
  size_t FPos = 0;
};

}  // namespace velmarith
