#pragma once
// Settings of the installation that live apart from the three INI files of
// the programs: the scrambling key text and the mail account. They are kept
// in /etc/velmarith-backup/ (VELMARITH_ETC names another folder, for tests and
// unusual installations), in INI form:
//   instalacao.ini  [SEGURANCA] chave=<key text>          (readable by all)
//   email.ini       [EMAIL] remetente, servidor, senha,    (readable by the
//                   porta, certificados_ca                  service's account only)

#include <string>

namespace velmarith {

std::string DiretorioInstalacao();  // ends with "/"
std::string ArquivoInstalacao(const std::string& ANome);

}  // namespace velmarith
