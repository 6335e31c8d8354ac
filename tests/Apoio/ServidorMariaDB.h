#pragma once
// A MariaDB server of the test program's own: a private data folder under
// /tmp, a free loopback port and a socket inside that folder. It is started
// once per test program (Iniciar may be called from every SetUpTestSuite)
// and shut down, its folder deleted, when the program ends. The server dies
// with the test program even when that one crashes.
//
// Accounts: root over the socket without password (for the tests' own SQL),
// and a test account with a password for the code under test, over TCP.

#include <string>
#include <vector>

namespace velmarith::testes {

class TServidorMariaDB {
 public:
  // Starts the server and waits until it answers; raises std::runtime_error
  // (with the server's log) when it does not start.
  static void Iniciar();

  static std::string Host();  // "127.0.0.1"
  static int Porta();
  static std::string Usuario();
  static std::string Senha();
  static std::string Socket();

  // Runs one or more ";"-separated statements as root; raises
  // std::runtime_error with the server's message on the first failure.
  static void ExecutarSQL(const std::string& ASql);
  // Rows of a query as root, every value as text ("NULL" for a null).
  static std::vector<std::vector<std::string>> Consultar(const std::string& ASql);
  // First value of the first row, "" when there is none.
  static std::string Valor(const std::string& ASql);
};

}  // namespace velmarith::testes
