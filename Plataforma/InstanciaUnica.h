#pragma once
// Platform layer: one running instance per machine, by name.

#include <string>

namespace velmarith::plataforma {

// The system's lock directory: /run/lock, else /var/lock, else /tmp.
std::string DiretorioBloqueios();

// Holds, for the object's life, an exclusive advisory lock on a file named
// ANome in ADiretorio. Adquirida() is false when another process (or another
// object of this process) already holds it. The lock goes with the process,
// so a crashed instance never blocks the next start. The lock file itself
// stays: removing it would let two instances lock two different files.
class TInstanciaUnica {
 public:
  explicit TInstanciaUnica(const std::string& ANome,
                           const std::string& ADiretorio = DiretorioBloqueios());
  ~TInstanciaUnica();
  TInstanciaUnica(const TInstanciaUnica&) = delete;
  TInstanciaUnica& operator=(const TInstanciaUnica&) = delete;

  bool Adquirida() const { return FAdquirida; }

 private:
  int FDescritor = -1;
  bool FAdquirida = false;
};

}  // namespace velmarith::plataforma
