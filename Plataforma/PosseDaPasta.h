#pragma once
// Platform layer: one service per folder of INI files. Two services serving
// the same tarefas.ini would run every due task twice.

#include <string>

namespace velmarith::plataforma {

// The name of the lock file the service keeps in its folder.
inline constexpr const char* ARQUIVO_POSSE_SERVICO = ".Servico_Copias.lock";

// Holds, for the object's life, an exclusive advisory lock on
// ARQUIVO_POSSE_SERVICO in APasta. Adquirida() is false when another
// process already holds it. The file is made 0600: a process of another
// account cannot open it and so cannot hold the folder in the service's
// place. The lock goes with the process, so a killed service never blocks
// the next start; the file stays. Raises EOSError when the file cannot be
// opened or made.
class TPosseDaPasta {
 public:
  explicit TPosseDaPasta(const std::string& APasta);
  ~TPosseDaPasta();
  TPosseDaPasta(const TPosseDaPasta&) = delete;
  TPosseDaPasta& operator=(const TPosseDaPasta&) = delete;

  bool Adquirida() const { return FAdquirida; }
  const std::string& Arquivo() const { return FArquivo; }

 private:
  std::string FArquivo;
  int FDescritor = -1;
  bool FAdquirida = false;
};

// True when a running service holds APasta. A lock file this process may
// not open (another account's service) counts as held: a run beside it must
// not race it.
bool ServicoDetemPasta(const std::string& APasta);

}  // namespace velmarith::plataforma
