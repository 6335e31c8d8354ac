#pragma once
// The last failure of a task as the manager shows it: this system's own
// sentence first, then what the library said, as detail. The service
// records a database job's failure as "{section} / name / library text";
// the section and the name are left out, the window already shows both.

#include <string>

namespace velmarith {

// What the sentence may name: the task's connection as stored.
struct TContextoErro {
  std::string Secao, Nome;
  std::string Servidor, Porta, Banco;  // empty for a file task; Porta empty: 3306
};

struct TDescricaoErro {
  std::string Resumo;   // "Não foi possível conectar ao servidor 127.0.0.1:3306"
  std::string Detalhe;  // the text as recorded, without the section and name
};

// Recognises the database client's failures (no connection, unknown host,
// refused login, missing database, connection lost) of a task with a server;
// any other text is its own detail under a general sentence. An empty AErro gives empty texts.
TDescricaoErro DescreverErro(const std::string& AErro, const TContextoErro& AContexto);

// "Resumo.\nDetalhe: detalhe" (the detail only when it says more).
std::string TextoDescricaoErro(const TDescricaoErro& ADescricao);

}  // namespace velmarith
