/*
 * Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the calling thread's effective set in the
 * constructor. Only when that capset succeeded does the destructor write the saved sets back.
 */
#include "Apoio/SemPrivilegioLeitura.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace velmarith::testes {

TSemPrivilegioLeitura::TSemPrivilegioLeitura() {
  __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
  if (::syscall(SYS_capget, &cabecalho, FAntes) != 0) return;
  __user_cap_data_struct sem[2] = {FAntes[0], FAntes[1]};
  // Both bits are below 32, so they sit in the first data word. The permitted set is left
  // untouched, which is what lets the destructor raise them again.
  sem[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  FTrocado = ::syscall(SYS_capset, &cabecalho, sem) == 0;
}

TSemPrivilegioLeitura::~TSemPrivilegioLeitura() {
  __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
  if (FTrocado) ::syscall(SYS_capset, &cabecalho, FAntes);
}

bool TSemPrivilegioLeitura::HaPrivilegio() {
  if (::geteuid() != 0) return false;
  __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct dados[2]{};
  return ::syscall(SYS_capget, &cabecalho, dados) == 0 &&
         (dados[0].permitted & (1u << CAP_DAC_OVERRIDE));
}

}  // namespace velmarith::testes
