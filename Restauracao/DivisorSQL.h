#pragma once
// Cuts a stream of SQL text into statements the way the mariadb command-line
// client does, so that the dumps this system writes and those of
// mariadb-dump/mysqldump restore through the client library:
//
// - a statement ends at the current delimiter (";" until a "DELIMITER xx"
//   line at the start of a statement changes it) outside quotes and comments;
// - '...' and "..." literals honour backslash escapes and doubled quotes;
//   `...` names hold anything but a backtick; the session's sql_mode changes
//   this as it does for the server (AjustarModo): under NO_BACKSLASH_ESCAPES
//   a backslash is an ordinary character, under ANSI_QUOTES "..." is a name;
// - "-- " (dashes then a blank or the end of the line) and "#" comment to the
//   end of the line, /* ... */ to its close; a conditional comment
//   (/*!40101 ... */, /*M!100100 ... */) is code the server runs, so it stays
//   in the statement and quotes inside it count;
// - a statement of nothing but blanks and comments is dropped.
//
// Text arrives in pieces of any size (a piece may end inside a quote or a
// delimiter); memory holds one statement and one piece, never the file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmarith {

// What of a session's sql_mode changes where quotes end.
struct TModoSQL {
  bool SemEscapes = false;  // NO_BACKSLASH_ESCAPES
  bool AspasNome = false;   // ANSI_QUOTES: "..." is a name
  // From the text of @@sql_mode (its words joined by commas).
  static TModoSQL De(std::string_view ASqlMode);
  bool operator==(const TModoSQL&) const = default;
};

class TDivisorSQL {
 public:
  // AInstrucao receives each statement without its delimiter, and the line
  // (counted from 1) it starts on. The view is valid during the call only.
  using TReceptor = std::function<void(std::string_view AInstrucao, uint64_t ALinha)>;

  explicit TDivisorSQL(TReceptor AReceptor);

  void Alimentar(std::string_view APedaco);
  // The end of the text: a last statement without delimiter is delivered.
  // Raises when the text ends inside a quote or a comment.
  void Terminar();

  const std::string& Delimitador() const { return FDelimitador; }

  // The mode the statements after the one being delivered are read under;
  // the receptor calls it once it ran a statement that changed it.
  void AjustarModo(TModoSQL AModo) { FModo = AModo; }
  const TModoSQL& Modo() const { return FModo; }

 private:
  enum class TEstado { Codigo, Aspas, ComentarioLinha, ComentarioBloco };

  void Varrer(bool AFim);
  // At the start of a statement: a DELIMITER command line, when the line is
  // complete. Returns false when more text is needed to decide.
  bool TratarComandoDelimitador(size_t& AIndice, bool AFim, bool& AConsumido);
  void Entregar(size_t AFim);

  TReceptor FReceptor;
  TModoSQL FModo;
  std::string FDelimitador = ";";
  std::string FTexto;   // the statement being read and the text after it
  size_t FInicio = 0;   // where the statement begins in FTexto
  size_t FPosicao = 0;  // next character to read
  TEstado FEstado = TEstado::Codigo;
  char FAspa = 0;             // the open quote, in TEstado::Aspas
  bool FCondicional = false;  // inside /*! ... */ (code)
  bool FTemCodigo = false;    // the statement has more than blanks and comments
  uint64_t FLinha = 1;        // line of FPosicao
  uint64_t FLinhaInicio = 1;  // line the statement's code starts on
};

}  // namespace velmarith
