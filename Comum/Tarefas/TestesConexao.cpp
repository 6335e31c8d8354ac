/*
 * Holds the connection tests and the normalisation of mail recipients. Both database tests go
 * through Conectar, which owns the MYSQL handle in a unique_ptr, so mysql_close runs on every
 * path, including the throw after a failed connect. The off-site test builds a client limited to
 * one attempt, with an optional interrupt flag, and lists its folder. The mail test checks the
 * account's sender and server before sending, with the recipients normalised first.
 */
#include "Comum/Tarefas/TestesConexao.h"

#include <mysql.h>

#include <memory>

#include "Comum/MensagemEmail.h"
#include "Plataforma/Erros.h"
#include "Remoto/ClienteRemoto.h"

namespace velmarith {

namespace {

// This is passed by address to MYSQL_OPT_CONNECT_TIMEOUT, which reads an unsigned int.
constexpr unsigned TEMPO_LIMITE_CONEXAO = 15;  // seconds
// A test mail waits at most this: the user waits with it.

const char* OuNulo(const std::string& ATexto) { return ATexto.empty() ? nullptr : ATexto.c_str(); }

using TConexao = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

TConexao Conectar(const TParametrosConexao& P, const char* ABanco) {
  TConexao conexao(mysql_init(nullptr), &mysql_close);
  if (!conexao) throw EvmErro("Memória insuficiente para abrir a conexão");
  // The option must be set before mysql_real_connect to bound that call.
  mysql_options(conexao.get(), MYSQL_OPT_CONNECT_TIMEOUT, &TEMPO_LIMITE_CONEXAO);
  // An empty user or database is passed as null, not as an empty string.
  if (!mysql_real_connect(conexao.get(), P.Servidor.c_str(), OuNulo(P.Usuario), P.Senha.c_str(),
                          ABanco, P.Porta, nullptr, 0)) {
    throw EvmErro("Não foi possível conectar ao banco de dados: " +
                  std::string(mysql_error(conexao.get())));
  }
  return conexao;
}

}  // namespace

// The returned handle is a temporary, so the connection closes at the end of this statement.
void TestarConexao(const TParametrosConexao& P) { Conectar(P, OuNulo(P.Banco)); }

std::vector<std::string> ListarBancos(const TParametrosConexao& P) {
  const TConexao conexao = Conectar(P, nullptr);
  std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> resultado(nullptr, &mysql_free_result);
  // A failed query and a failed store both leave resultado null, so one message with the server's
  // error covers both.
  if (mysql_query(conexao.get(), "SHOW DATABASES") == 0)
    resultado.reset(mysql_store_result(conexao.get()));
  if (!resultado)
    throw EvmErro("Não foi possível listar os bancos de dados: " +
                  std::string(mysql_error(conexao.get())));
  std::vector<std::string> bancos;
  while (MYSQL_ROW linha = mysql_fetch_row(resultado.get())) {
    const unsigned long* tamanhos = mysql_fetch_lengths(resultado.get());
    // Each name is built from its reported length rather than read up to a zero byte, and NULL
    // cells are skipped.
    if (linha[0] != nullptr) bancos.emplace_back(linha[0], tamanhos[0]);
  }
  return bancos;
}

std::string TestarDestinoRemoto(const TDestinoRemoto& ADestino,
                                const std::atomic<bool>* AInterromper) {
  // One attempt: the user is waiting, and the error is what they need.
  TOpcoesEnvio opcoes;
  opcoes.Tentativas = 1;
  // The lambda keeps only the pointer, so the flag must outlive the client's use of it.
  if (AInterromper != nullptr) opcoes.Interromper = [AInterromper] { return AInterromper->load(); };
  auto cliente = CriarClienteRemoto(ADestino, opcoes);
  const auto arquivos = cliente->Listar();
  return "Conexão estabelecida: " + std::to_string(arquivos.size()) + " arquivo(s) em " +
         cliente->Local("");
}

std::string EnviarEmailTeste(const TContaEmail& AConta, const std::string& AIdentificacao,
                             const std::string& ADestinatarios,
                             const std::atomic<bool>* ACancelar) {
  if (AConta.Remetente.empty() || AConta.Servidor.empty())
    throw EvmErro("Informe o remetente e o servidor SMTP da conta de e-mail");
  const std::string mensagem =
      EscaparHtml(AIdentificacao) +
      "<br><br>Mensagem de teste do serviço de backup: a conta de e-mail está funcionando.";
  // The test time limit is passed along, so the caller waits at most LIMITE_TESTE_EMAIL_SEGUNDOS.
  return EnviarEmailPelaConta(AConta, NormalizarDestinatarios(ADestinatarios), mensagem, {},
                              ACancelar, LIMITE_TESTE_EMAIL_SEGUNDOS);
}

std::string NormalizarDestinatarios(const std::string& ATexto) {
  std::string texto;
  bool quebra = false;
  // For example, "a@x\r\n b@y" becomes "a@x;b@y". A ";" next to a break adds no second one, and
  // breaks at the start or end add nothing.
  for (char c : ATexto) {
    if (c == ' ') continue;
    if (c == '\r' || c == '\n') {
      quebra = true;
      continue;
    }
    if (quebra && !texto.empty() && texto.back() != ';' && c != ';') texto += ';';
    quebra = false;
    texto += c;
  }
  return texto;
}

}  // namespace velmarith
