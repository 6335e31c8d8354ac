#pragma once
// The manager's three connection tests without widgets, so the command line
// runs the very same ones: the database connection of a database task, the
// off-site destination (its folder listed), and the mail account (one test
// mail). Each raises EvmErro with the server's own message on failure and
// returns what the user is shown on success. They block the calling thread
// for at most their time limit; any thread may call them.

#include <atomic>
#include <string>
#include <vector>

#include "Comum/ContaEmail.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {

struct TParametrosConexao {
  std::string Servidor, Usuario, Senha, Banco;
  unsigned Porta = 3306;
};

// Opens a connection to the MySQL/MariaDB server and closes it again
// (15 seconds at most to connect).
void TestarConexao(const TParametrosConexao& AParametros);

// Connects as TestarConexao does, but to no database, and returns the
// names of the databases the user sees, as the server lists them. The same
// 15 seconds at most to connect; nothing interrupts the attempt.
std::vector<std::string> ListarBancos(const TParametrosConexao& AParametros);

// One attempt at listing the destination's folder (or bucket); AInterromper,
// when given and set meanwhile, cuts it short. Returns "Conexão
// estabelecida: N arquivo(s) em LOCAL".
std::string TestarDestinoRemoto(const TDestinoRemoto& ADestino,
                                const std::atomic<bool>* AInterromper = nullptr);

// The test mail of the options dialog: AIdentificacao heads it, the account
// sends it to ADestinatarios (as typed: blanks and line breaks are
// normalised as the options dialog stores them). Returns the server's reply
// to the message. Raises "Informe o remetente e o servidor SMTP da conta de
// e-mail" for an incomplete account.
// ACancelar (may be null) ends the wait when it turns true; the wait lasts at
// most LIMITE_TESTE_EMAIL_SEGUNDOS.
inline constexpr int LIMITE_TESTE_EMAIL_SEGUNDOS = 30;
std::string EnviarEmailTeste(const TContaEmail& AConta, const std::string& AIdentificacao,
                             const std::string& ADestinatarios,
                             const std::atomic<bool>* ACancelar = nullptr);

// The recipients as stored: blanks removed; line breaks (from a paste)
// become the ";" separator, never doubled.
std::string NormalizarDestinatarios(const std::string& ATexto);

}  // namespace velmarith
