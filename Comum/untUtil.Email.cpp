// The log mailer.
#include "Erros.h"
#include "untUtil.h"

namespace velmarith {

void TvmUtil::EnviarEmail(const std::string&, const std::string&, const std::vector<std::string>&) {
  throw EvmErro("O envio de e-mail ainda não está disponível");
}

}  // namespace velmarith
