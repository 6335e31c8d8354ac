#pragma once
// Errors of the system. Every failure is an exception carrying the message
// text the user or the event log sees; nothing returns error codes.

#include <stdexcept>
#include <string>

namespace velmarith {

// Base of every error raised by our own code.
class EvmErro : public std::runtime_error {
 public:
  explicit EvmErro(const std::string& AMensagem) : std::runtime_error(AMensagem) {}
};

// An input/output error ("The specified path was not found", ...).
class EInOutError : public EvmErro {
 public:
  explicit EInOutError(const std::string& AMensagem) : EvmErro(AMensagem) {}
};

// A refused system call. The message is "System Error.  Code: %d.\r\n%s"
// from errno and its text.
class EOSError : public EvmErro {
 public:
  EOSError(int ACodigo, const std::string& AMensagem) : EvmErro(AMensagem), FCodigo(ACodigo) {}
  int Codigo() const { return FCodigo; }

 private:
  int FCodigo;
};

// The single place where errno becomes an error: formats the message as
// "System Error.  Code: %d.\r\n%s" (or "A call to an OS function failed"
// when ACodigo is 0).
EOSError ErroSistema(int ACodigo);

// The same refusal told about one path, as "<the system's text>: <path>"
// ("No space left on device: /backup/copias/x.zip"): the reader knows which
// file or folder it was. The code stays that of ACodigo.
EOSError ErroSistema(int ACodigo, const std::string& ACaminho);

// Text of errno ACodigo, as strerror gives it.
std::string TextoErroSistema(int ACodigo);

}  // namespace velmarith
