/*
 * Reads a file's last bytes and checks that they end with the dump's closing line between CRLFs.
 * The tail passed to VerificarFimDump comes either from LerCaudaArquivo or from an archive.
 */
#include "BancoDados/VerificacaoDump.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "Plataforma/Erros.h"

namespace velmarith {

std::string LerCaudaArquivo(const std::string& AArquivo, size_t ATamanho) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(AArquivo.c_str(), "rb"), &std::fclose);
  if (!f) throw ErroSistema(errno);
  if (std::fseek(f.get(), 0, SEEK_END) != 0) throw ErroSistema(errno);
  const long tamanho = std::ftell(f.get());
  if (tamanho < 0) throw ErroSistema(errno);
  // A 100-byte file with 256 asked is read whole from offset 0.
  const long inicio =
      tamanho > static_cast<long>(ATamanho) ? tamanho - static_cast<long>(ATamanho) : 0;
  if (std::fseek(f.get(), inicio, SEEK_SET) != 0) throw ErroSistema(errno);
  std::string cauda(static_cast<size_t>(tamanho - inicio), '\0');
  if (std::fread(cauda.data(), 1, cauda.size(), f.get()) != cauda.size())
    throw ErroSistema(errno ? errno : EIO);
  return cauda;
}

void VerificarFimDump(const std::string& ACauda, const std::string& ANome) {
  const std::string fim = std::string("\r\n") + LINHA_FIM_DUMP + "\r\n";
  if (!ACauda.ends_with(fim))
    throw EvmErro("Verificação do dump " + ANome + " falhou: linhas finais ausentes");
}

}  // namespace velmarith
