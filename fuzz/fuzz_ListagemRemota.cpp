// What a remote server answers to a listing, as any bytes: the lines of an
// SFTP long listing or of an FTP MLSD/LIST listing, and an S3 ListObjectsV2
// page. Reading never fails; every name it gives is text the answer holds,
// on one line, and an S3 name is what follows the prefix in a key.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Remoto/ListagemRemota.h"

using namespace velmarith::remoto;
using velmarith::TArquivoRemoto;

namespace {

void ConferirNome(const std::string& ANome, const std::string& AResposta) {
  if (ANome.find('\n') != std::string::npos) std::abort();
  if (AResposta.find(ANome) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  const std::string resposta(reinterpret_cast<const char*>(ADados), ATamanho);
  std::istringstream linhas(resposta);
  for (std::string linha; std::getline(linhas, linha);) {
    TArquivoRemoto arquivo;
    if (LerLinhaLonga(linha, arquivo)) {
      ConferirNome(arquivo.Nome, resposta);
      if (arquivo.Nome.empty() || arquivo.Tamanho < 0) std::abort();
    }
    arquivo = {};
    if (LerLinhaMlsd(linha, arquivo)) {
      ConferirNome(arquivo.Nome, resposta);
      if (arquivo.Nome.empty()) std::abort();
    }
  }
  for (const std::string prefixo : {"", "copias/"}) {
    const TPaginaS3 pagina = LerPaginaS3(resposta, prefixo);
    for (const auto& arquivo : pagina.Arquivos)
      if (DesfazerEntidadesXml(resposta).find(prefixo + arquivo.Nome) == std::string::npos)
        std::abort();
  }
  return 0;
}
