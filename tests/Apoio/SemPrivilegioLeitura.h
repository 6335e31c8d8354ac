#pragma once
// Takes the permission checks' override away from this thread (and the
// threads it starts) while it lives, so a root test meets a file the service
// account may not read as that account would.

#include <linux/capability.h>

namespace velmarith::testes {

class TSemPrivilegioLeitura {
 public:
  TSemPrivilegioLeitura();
  ~TSemPrivilegioLeitura();
  TSemPrivilegioLeitura(const TSemPrivilegioLeitura&) = delete;
  TSemPrivilegioLeitura& operator=(const TSemPrivilegioLeitura&) = delete;

  // Whether this process holds the override to take away (root with it).
  static bool HaPrivilegio();

 private:
  __user_cap_data_struct FAntes[2]{};
  bool FTrocado = false;
};

}  // namespace velmarith::testes
