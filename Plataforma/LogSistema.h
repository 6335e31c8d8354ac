#pragma once
// Platform layer: the system log.

#include <string>

namespace velmarith::plataforma {

enum class TSeveridade { Erro = 3, Aviso = 4, Informacao = 6 };

// Sends one record to the system's log under the tag AFonte. False when the
// log cannot be reached: the record then goes to standard error, one line
// beginning with its priority ("<3>", "<4>", "<6>"), unless it was just shown
// on the terminal there. Thread-safe: every call has its own socket.
bool GravarLogSistema(const std::string& AFonte, TSeveridade ASeveridade,
                      const std::string& ADadosEstruturados, const std::string& AMensagem);

}  // namespace velmarith::plataforma
