#pragma once
// What a restore must know of a dump's statements before running them: the
// ones that choose, create or alter a database are the restore's own
// business (it restores into the database the user named); the rest are
// checked by TVerificadorDump before they run.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarith {

enum class TTipoInstrucao {
  Outra,
  Use,           // USE db
  CriarBanco,    // CREATE DATABASE|SCHEMA ...
  RemoverBanco,  // DROP DATABASE|SCHEMA ...
  AlterarBanco,  // ALTER DATABASE|SCHEMA [name] options
};

struct TInstrucaoBanco {
  TTipoInstrucao Tipo = TTipoInstrucao::Outra;
  std::string Banco;   // the database it names ("" for ALTER of the current one)
  std::string Opcoes;  // CREATE, ALTER: the text after the name (character set, collation)
};

// Reads the statement's first words, looking through blanks, comments and
// the markers of conditional comments (/*!40101 ... */).
TInstrucaoBanco ClassificarInstrucao(std::string_view AInstrucao);

// AValor as a quoted name: `a``b`.
std::string NomeEntreCrases(std::string_view AValor);

}  // namespace velmarith
