#pragma once
// One connection to a MySQL or MariaDB server (MariaDB Connector/C), in
// UTF-8 (utf8mb4). Every failure raises EvmErro with the client's message.
// Not thread safe: one job, one connection.

#include <optional>
#include <string>
#include <string_view>

#include "Comum/Segredo.h"

struct st_mysql;
struct st_mysql_res;
struct st_mysql_field;

namespace velmarith {

struct TParametrosConexao {
  std::string Server, User, Password, DataBase;
  int Port = 3306;
  ~TParametrosConexao() { ApagarSegredo(Password); }
};

class TConexaoMySQL;

// The rows of one query. Buffered results are read whole by the client;
// streamed ones are read from the server row by row, and a server error in
// the middle (a dropped connection, a killed query) raises in Proxima.
class TResultado {
 public:
  ~TResultado();
  TResultado(TResultado&& AOutro) noexcept;
  TResultado(const TResultado&) = delete;
  TResultado& operator=(const TResultado&) = delete;
  TResultado& operator=(TResultado&&) = delete;

  // Moves to the next row; false after the last one.
  bool Proxima();
  unsigned Colunas() const { return FColunas; }
  const st_mysql_field& Campo(unsigned AIndice) const;
  // Value of the current row; nothing for a null.
  std::optional<std::string_view> Valor(unsigned AIndice) const;
  // Value by column name (the name as the server labels it).
  std::optional<std::string_view> Valor(std::string_view AColuna) const;
  // Text by column name; a null gives "".
  std::string Texto(std::string_view AColuna) const;

 private:
  friend class TConexaoMySQL;
  TResultado(TConexaoMySQL& AConexao, st_mysql_res* AResultado, bool ATransmitido);

  TConexaoMySQL* FConexao;
  st_mysql_res* FResultado;
  st_mysql_field* FCampos;
  unsigned FColunas;
  char** FLinha = nullptr;
  unsigned long* FTamanhos = nullptr;
  bool FTransmitido;
  bool FTerminou = false;
};

class TConexaoMySQL {
 public:
  // Connects with the task's settings; raises the client's message.
  explicit TConexaoMySQL(const TParametrosConexao& AParametros);
  ~TConexaoMySQL();
  TConexaoMySQL(const TConexaoMySQL&) = delete;
  TConexaoMySQL& operator=(const TConexaoMySQL&) = delete;

  // A statement without result.
  void Executar(const std::string& ASql);
  // A query whose rows the client holds (small results: names, settings).
  TResultado Consultar(const std::string& ASql);
  // A query whose rows are read as they arrive (table data). No other
  // statement may run on the connection until the result is gone.
  TResultado Transmitir(const std::string& ASql);

  // AValor as a quoted string literal, escaped for this connection.
  std::string Literal(std::string_view AValor);

 private:
  friend class TResultado;
  [[noreturn]] void Falhar();

  st_mysql* FMysql;
};

}  // namespace velmarith
