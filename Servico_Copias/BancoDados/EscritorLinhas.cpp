#include "BancoDados/EscritorLinhas.h"

#include <cerrno>

#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {
constexpr size_t TAMANHO_BUFFER = 256 * 1024;
}

// The dump holds the whole database in clear: readable by the service's
// account only, and never written through a link someone left in its place.
TEscritorLinhas::TEscritorLinhas(const std::string& ACaminho,
                                 std::function<void(const char*, size_t)> AEspelho)
    : FArquivo(plataforma::AbrirGravacaoPrivada(ACaminho)), FEspelho(std::move(AEspelho)) {
  if (!FArquivo) throw ErroSistema(errno);
  std::setvbuf(FArquivo, nullptr, _IOFBF, TAMANHO_BUFFER);
}

TEscritorLinhas::~TEscritorLinhas() {
  if (FArquivo) std::fclose(FArquivo);
}

void TEscritorLinhas::Gravar(const char* ADados, size_t ATamanho) {
  if (std::fwrite(ADados, 1, ATamanho, FArquivo) != ATamanho) throw ErroSistema(errno);
  if (FEspelho) FEspelho(ADados, ATamanho);
  FEscritos += ATamanho;
}

void TEscritorLinhas::EscreverLinha(std::string_view ALinha) {
  Gravar(ALinha.data(), ALinha.size());
  Gravar("\r\n", 2);
}

void TEscritorLinhas::Fechar() {
  std::FILE* arquivo = FArquivo;
  FArquivo = nullptr;
  if (std::fflush(arquivo) != 0) {
    int erro = errno;
    std::fclose(arquivo);
    throw ErroSistema(erro);
  }
  if (std::fclose(arquivo) != 0) throw ErroSistema(errno);
}

}  // namespace velmarith
