#pragma once
// Restores a database backup (plain SQL, or the dump inside a ZIP archive
// of ours) into the database the caller names, through the MariaDB client
// library, one statement at a time: memory stays flat whatever the size. Rows
// go in on two connections when the account may open a second one, the other
// statements in the dump's order (see CargaParalela.h).
//
// The dump's own choice of database (CREATE DATABASE, USE, DROP DATABASE)
// is not followed: everything lands in ABanco, so a copy can be restored
// beside the database it came from. A dump that switches to a second
// database is refused.
//
// Only the statements a dump holds run, each checked before it runs (see
// VerificadorDump.h): a statement refused, one the server fails, or a
// connection lost (up to a last round trip after the dump) fails the
// restore, naming the line.
//
// A new database (the default) is created by the restore and dropped again
// on every path that does not complete it: a failure, a cancel. Nothing is
// left under its name unless the whole dump went in. An existing database is
// restored over only when the caller says the user confirmed it; the dump's
// DROP statements replace its objects, and a failure or cancel there leaves
// it partly restored (the report says so).

#include <string>

#include "Restauracao/Acompanhamento.h"

namespace velmarith {

struct TServidorBanco {
  std::string Servidor = "127.0.0.1";
  int Porta = 3306;
  std::string Usuario, Senha;
};

struct TPedidoRestauracaoBanco {
  TServidorBanco Servidor;
  std::string Arquivo;               // .sql or .zip
  std::string SenhaZip;              // the archive's password, as the task stores it
  std::string Banco;                 // the database to restore into
  bool SubstituirExistente = false;  // the user confirmed restoring over ABanco
};

TRelatorioRestauracao RestaurarBanco(const TPedidoRestauracaoBanco& APedido,
                                     const TAcompanhamento& AAcompanhamento = {});

// The default target: the original's name with "_restaurado" (and a number
// when that one exists), cut to the server's 64 characters.
std::string NomeBancoRestaurado(const std::string& AOriginal, int ANumero = 0);

// True when the database exists on the server.
bool BancoExiste(const TServidorBanco& AServidor, const std::string& ABanco);

// The first NomeBancoRestaurado of AOriginal that does not exist yet.
std::string NomeBancoLivre(const TServidorBanco& AServidor, const std::string& AOriginal);

// The database the dump was made from, as its first USE or CREATE DATABASE
// names it (read from its first megabyte); "" when it names none.
std::string BancoDoDump(const std::string& AArquivo, const std::string& ASenhaZip);

}  // namespace velmarith
