#pragma once
// A real service for tests: an LSB init script under /etc/init.d whose daemon
// is a sleeping process with a pidfile. The object removes the script, its
// rc links, its pidfile and its daemon when it goes, whatever the test did.

#include <sys/types.h>

#include <string>

namespace velmarith::testes {

struct TOpcoesServicoInit {
  // Seconds the daemon takes to write its pidfile after "start" returned.
  std::string AtrasoInicio = "0";
  // "start" fails with this LSB exit code (0: it works).
  int FalhaInicio = 0;
  // Facilities named in Required-Start and Required-Stop.
  std::string Requer = "";
};

class TServicoInitTeste {
 public:
  explicit TServicoInitTeste(const TOpcoesServicoInit& AOpcoes = {});
  ~TServicoInitTeste();
  TServicoInitTeste(const TServicoInitTeste&) = delete;
  TServicoInitTeste& operator=(const TServicoInitTeste&) = delete;

  const std::string& Nome() const { return FNome; }  // velmarith-teste-<pid>-<n>
  std::string Descricao() const { return "Servico de teste " + FNome; }
  std::string Script() const { return "/etc/init.d/" + FNome; }

  // Through the script, as an administrator would; Iniciar waits until the
  // daemon's pidfile names a live process.
  void Iniciar();
  void Parar();
  // Pid of the live daemon, or 0.
  pid_t Pid() const;

 private:
  int Executar(const char* AAcao) const;
  std::string FNome;
  std::string FPidfile;
};

}  // namespace velmarith::testes
