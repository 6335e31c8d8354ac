/*
 * Finds the installation folder, taking VELMARITH_ETC when it is set and not empty and the default
 * folder otherwise, always ending it in "/", and joins file names onto it.
 */
#include "Comum/ConfiguracaoInstalacao.h"

#include <cstdlib>

namespace velmarith {

std::string DiretorioInstalacao() {
  const char* pasta = std::getenv("VELMARITH_ETC");
  std::string caminho = pasta != nullptr && *pasta != '\0' ? pasta : "/etc/velmarith-backup";
  if (caminho.back() != '/') caminho += '/';
  return caminho;
}

std::string ArquivoInstalacao(const std::string& ANome) { return DiretorioInstalacao() + ANome; }

}  // namespace velmarith
