#pragma once
// The client library connection a restore runs its statements on.

#include <string>
#include <string_view>

#include "Restauracao/RestauracaoBanco.h"

struct st_mysql;

namespace velmarith {

class TConexaoRestauracao {
 public:
  explicit TConexaoRestauracao(const TServidorBanco& AServidor);
  ~TConexaoRestauracao();
  TConexaoRestauracao(const TConexaoRestauracao&) = delete;
  TConexaoRestauracao& operator=(const TConexaoRestauracao&) = delete;

  // Runs one statement and reads off whatever results it gives; raises
  // EvmErro with the server's message.
  void Executar(std::string_view ASql);
  // First value of the first row; "" when there is none (or it is null).
  std::string Valor(const std::string& ASql);
  // AValor as a quoted string literal.
  std::string Literal(std::string_view AValor);
  void UsarBanco(const std::string& ABanco);
  // As a number: 110402 for 11.4.2.
  unsigned long VersaoServidor();

 private:
  st_mysql* FMysql;
};

}  // namespace velmarith
