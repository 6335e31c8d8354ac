#include "Restauracao/ConexaoRestauracao.h"

#include <mysql.h>

#include "Plataforma/Erros.h"

namespace velmarith {

TConexaoRestauracao::TConexaoRestauracao(const TServidorBanco& AServidor)
    : FMysql(mysql_init(nullptr)) {
  if (!FMysql) throw EvmErro("MySQL client: out of memory");
  mysql_options(FMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int espera = 30;
  mysql_options(FMysql, MYSQL_OPT_CONNECT_TIMEOUT, &espera);
  // A dump is text from a file: it must not make the client send files of
  // this machine to the server (LOAD DATA LOCAL INFILE).
  unsigned int semArquivosLocais = 0;
  mysql_options(FMysql, MYSQL_OPT_LOCAL_INFILE, &semArquivosLocais);
  // The largest statement a dump may hold (a row with a large BLOB); the
  // server's own limit still applies.
  unsigned long maiorPacote = 1024UL * 1024 * 1024;
  mysql_options(FMysql, MYSQL_OPT_MAX_ALLOWED_PACKET, &maiorPacote);
  if (!mysql_real_connect(FMysql, AServidor.Servidor.c_str(), AServidor.Usuario.c_str(),
                          AServidor.Senha.c_str(), nullptr, static_cast<unsigned>(AServidor.Porta),
                          nullptr, 0)) {
    std::string mensagem = mysql_error(FMysql);
    mysql_close(FMysql);
    throw EvmErro(mensagem);
  }
}

TConexaoRestauracao::~TConexaoRestauracao() { mysql_close(FMysql); }

void TConexaoRestauracao::Executar(std::string_view ASql) {
  if (mysql_real_query(FMysql, ASql.data(), ASql.size()) != 0) throw EvmErro(mysql_error(FMysql));
  // A CALL may give several results; all are read off before the next
  // statement.
  for (;;) {
    if (MYSQL_RES* resultado = mysql_store_result(FMysql))
      mysql_free_result(resultado);
    else if (mysql_field_count(FMysql) != 0)
      throw EvmErro(mysql_error(FMysql));
    int proximo = mysql_next_result(FMysql);
    if (proximo > 0) throw EvmErro(mysql_error(FMysql));
    if (proximo < 0) break;
  }
}

std::string TConexaoRestauracao::Valor(const std::string& ASql) {
  if (mysql_real_query(FMysql, ASql.data(), ASql.size()) != 0) throw EvmErro(mysql_error(FMysql));
  MYSQL_RES* resultado = mysql_store_result(FMysql);
  if (!resultado) {
    if (mysql_field_count(FMysql) != 0) throw EvmErro(mysql_error(FMysql));
    return "";
  }
  std::string valor;
  if (MYSQL_ROW linha = mysql_fetch_row(resultado); linha && linha[0]) {
    valor.assign(linha[0], mysql_fetch_lengths(resultado)[0]);
  }
  mysql_free_result(resultado);
  return valor;
}

std::string TConexaoRestauracao::Literal(std::string_view AValor) {
  std::string literal(AValor.size() * 2 + 3, '\'');
  unsigned long tamanho =
      mysql_real_escape_string(FMysql, literal.data() + 1, AValor.data(), AValor.size());
  literal.resize(tamanho + 2);
  literal.back() = '\'';
  return literal;
}

void TConexaoRestauracao::UsarBanco(const std::string& ABanco) {
  if (mysql_select_db(FMysql, ABanco.c_str()) != 0) throw EvmErro(mysql_error(FMysql));
}

unsigned long TConexaoRestauracao::VersaoServidor() { return mysql_get_server_version(FMysql); }

}  // namespace velmarith
