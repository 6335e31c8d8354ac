#pragma once
// A syslog receiver on a datagram socket the test owns. While it lives,
// VELMARITH_SYSLOG_SOCKET points the system-log writer at it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "PastaTemporaria.h"

namespace velmarith::testes {

struct TEventoRecebido {
  int Prioridade = -1;  // facility * 8 + severity
  std::string Fonte;    // the tag
  int Tipo = -1, Id = -1, Categoria = -1;
  std::string Dados;  // structured data after the event's own element
  std::string Mensagem;
  std::string Bruto;
};

class TReceptorSyslog {
 public:
  TReceptorSyslog();
  ~TReceptorSyslog();
  TReceptorSyslog(const TReceptorSyslog&) = delete;
  TReceptorSyslog& operator=(const TReceptorSyslog&) = delete;

  const std::string& Caminho() const { return FCaminho; }
  std::optional<TEventoRecebido> Receber(
      std::chrono::milliseconds ALimite = std::chrono::seconds(5));
  // Everything that arrives within ALimite.
  std::vector<TEventoRecebido> ReceberTodos(
      std::chrono::milliseconds ALimite = std::chrono::milliseconds(300));

 private:
  TPastaTemporaria FPasta;
  std::string FCaminho;
  int FDescritor = -1;
};

TEventoRecebido InterpretarSyslog(const std::string& ABruto);

}  // namespace velmarith::testes
