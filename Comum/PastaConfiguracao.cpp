// Where the three INI files lie. A plain build keeps them beside the
// executable; a build for a system package names its data folder, since the
// programs then lie in a shared, read-only program folder.
#include "Comum/IniFile.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Caminhos.h"

namespace velmarith {

std::string PastaArquivosConfiguracao() {
#ifdef VELMARITH_PASTA_DADOS
  return ComBarra(VELMARITH_PASTA_DADOS);
#else
  return plataforma::DiretorioExecutavel();
#endif
}

}  // namespace velmarith
