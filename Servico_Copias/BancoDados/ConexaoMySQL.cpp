#include "BancoDados/ConexaoMySQL.h"

#include <mysql.h>

#include <cstring>
#include <exception>

#include "Plataforma/Erros.h"
#include "Plataforma/Rede.h"

namespace velmarith {

// --- TResultado --------------------------------------------------------------

TResultado::TResultado(TConexaoMySQL& AConexao, MYSQL_RES* AResultado, bool ATransmitido)
    : FConexao(&AConexao),
      FResultado(AResultado),
      FCampos(mysql_fetch_fields(AResultado)),
      FColunas(mysql_num_fields(AResultado)),
      FTransmitido(ATransmitido) {}

TResultado::TResultado(TResultado&& AOutro) noexcept
    : FConexao(AOutro.FConexao),
      FResultado(AOutro.FResultado),
      FCampos(AOutro.FCampos),
      FColunas(AOutro.FColunas),
      FLinha(AOutro.FLinha),
      FTamanhos(AOutro.FTamanhos),
      FTransmitido(AOutro.FTransmitido),
      FTerminou(AOutro.FTerminou) {
  AOutro.FResultado = nullptr;
}

TResultado::~TResultado() {
  if (!FResultado) return;
  // Freeing a streamed result reads off every row not yet read. When the job
  // is abandoning the table (an error, a stop request) that could take as
  // long as the dump itself, so the connection is cut instead, with a reset:
  // the server's thread, blocked writing rows nobody reads, fails at once
  // and releases the snapshot and its table locks.
  if (FTransmitido && !FTerminou && std::uncaught_exceptions() > 0) {
    plataforma::ReiniciarAoFechar(static_cast<int>(mysql_get_socket(FConexao->FMysql)));
    mariadb_cancel(FConexao->FMysql);
  }
  mysql_free_result(FResultado);
}

bool TResultado::Proxima() {
  FLinha = mysql_fetch_row(FResultado);
  if (!FLinha) {
    FTerminou = true;
    // The end of a streamed result and a failure in the middle of it look
    // alike; only the error number tells them apart.
    if (mysql_errno(FConexao->FMysql) != 0) FConexao->Falhar();
    return false;
  }
  FTamanhos = mysql_fetch_lengths(FResultado);
  return true;
}

const MYSQL_FIELD& TResultado::Campo(unsigned AIndice) const { return FCampos[AIndice]; }

std::optional<std::string_view> TResultado::Valor(unsigned AIndice) const {
  if (!FLinha || AIndice >= FColunas || !FLinha[AIndice]) return std::nullopt;
  return std::string_view(FLinha[AIndice], FTamanhos[AIndice]);
}

std::optional<std::string_view> TResultado::Valor(std::string_view AColuna) const {
  for (unsigned i = 0; i < FColunas; ++i)
    if (AColuna == std::string_view(FCampos[i].name, FCampos[i].name_length)) return Valor(i);
  return std::nullopt;
}

std::string TResultado::Texto(std::string_view AColuna) const {
  return std::string(Valor(AColuna).value_or(""));
}

// --- TConexaoMySQL -----------------------------------------------------------

namespace {

const char* TextoOuNulo(const std::string& ATexto) {
  return ATexto.empty() ? nullptr : ATexto.c_str();
}

}  // namespace

TConexaoMySQL::TConexaoMySQL(const TParametrosConexao& AParametros) : FMysql(mysql_init(nullptr)) {
  if (!FMysql) throw EvmErro("MySQL client: out of memory");
  // Text travels as UTF-8 both ways: nothing outside one code page is lost.
  mysql_options(FMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int espera = 30;
  mysql_options(FMysql, MYSQL_OPT_CONNECT_TIMEOUT, &espera);
  // A server or network that goes silent mid-dump must end the job with an
  // error, not hold it (and every later run of the task) for ever.
  unsigned int silencio = 300;
  mysql_options(FMysql, MYSQL_OPT_READ_TIMEOUT, &silencio);
  mysql_options(FMysql, MYSQL_OPT_WRITE_TIMEOUT, &silencio);
  if (!mysql_real_connect(FMysql, AParametros.Server.c_str(), AParametros.User.c_str(),
                          AParametros.Password.c_str(), TextoOuNulo(AParametros.DataBase),
                          static_cast<unsigned>(AParametros.Port), nullptr, 0)) {
    std::string mensagem = mysql_error(FMysql);
    mysql_close(FMysql);
    throw EvmErro(mensagem);
  }
}

TConexaoMySQL::~TConexaoMySQL() { mysql_close(FMysql); }

void TConexaoMySQL::Falhar() { throw EvmErro(mysql_error(FMysql)); }

void TConexaoMySQL::Executar(const std::string& ASql) {
  if (mysql_real_query(FMysql, ASql.data(), ASql.size()) != 0) Falhar();
  if (MYSQL_RES* resultado = mysql_store_result(FMysql))
    mysql_free_result(resultado);
  else if (mysql_errno(FMysql) != 0)
    Falhar();
}

TResultado TConexaoMySQL::Consultar(const std::string& ASql) {
  if (mysql_real_query(FMysql, ASql.data(), ASql.size()) != 0) Falhar();
  MYSQL_RES* resultado = mysql_store_result(FMysql);
  if (!resultado) {
    if (mysql_errno(FMysql) != 0) Falhar();
    throw EvmErro("MySQL: the statement returned no rows: " + ASql);
  }
  return TResultado(*this, resultado, false);
}

TResultado TConexaoMySQL::Transmitir(const std::string& ASql) {
  if (mysql_real_query(FMysql, ASql.data(), ASql.size()) != 0) Falhar();
  MYSQL_RES* resultado = mysql_use_result(FMysql);
  if (!resultado) {
    if (mysql_errno(FMysql) != 0) Falhar();
    throw EvmErro("MySQL: the statement returned no rows: " + ASql);
  }
  return TResultado(*this, resultado, true);
}

std::string TConexaoMySQL::Literal(std::string_view AValor) {
  std::string literal(AValor.size() * 2 + 3, '\'');
  unsigned long tamanho =
      mysql_real_escape_string(FMysql, literal.data() + 1, AValor.data(), AValor.size());
  literal.resize(tamanho + 2);
  literal.back() = '\'';
  return literal;
}

}  // namespace velmarith
