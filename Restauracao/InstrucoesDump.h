#pragma once
// What a restore must know of a dump's statements before running them: the
// ones that choose or create a database are the restore's own business (it
// restores into the database the user named), the rest run as they stand.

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
};

struct TInstrucaoBanco {
  TTipoInstrucao Tipo = TTipoInstrucao::Outra;
  std::string Banco;   // the database it names
  std::string Opcoes;  // CREATE: the text after the name (character set, collation)
};

// Reads the statement's first words, looking through blanks, comments and
// the markers of conditional comments (/*!40101 ... */).
TInstrucaoBanco ClassificarInstrucao(std::string_view AInstrucao);

// AValor as a quoted name: `a``b`.
std::string NomeEntreCrases(std::string_view AValor);

}  // namespace velmarith
