#include "VerificacaoZip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Erros.h"
#include "Windows1252.h"

namespace velmarith {

namespace {

constexpr size_t TAMANHO_LEITURA = 1 << 20;

struct TZipLeitura {
  zip_t* Z = nullptr;
  explicit TZipLeitura(const std::string& AArquivo) {
    int codigo = 0;
    Z = zip_open(AArquivo.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo);
    if (Z) return;
    zip_error_t erro;
    zip_error_init_with_code(&erro, codigo);
    std::string texto = zip_error_strerror(&erro);
    zip_error_fini(&erro);
    throw EvmErro(texto);
  }
  ~TZipLeitura() {
    if (Z) zip_discard(Z);
  }
  TZipLeitura(const TZipLeitura&) = delete;
  TZipLeitura& operator=(const TZipLeitura&) = delete;
};

struct TArquivoZipAberto {
  zip_file_t* F;
  ~TArquivoZipAberto() {
    if (F) zip_fclose(F);
  }
};

// The password bytes for an entry's own scheme: an archive that was added to
// may hold entries of both.
std::string SenhaPara(zip_uint16_t AMetodo, const TSenhaZip& ASenha) {
  const bool aes =
      AMetodo == ZIP_EM_AES_128 || AMetodo == ZIP_EM_AES_192 || AMetodo == ZIP_EM_AES_256;
  return aes ? ASenha.Senha : Utf8ParaWindows1252(ASenha.Senha);
}

struct TLeitor {
  TLeitor(const TSenhaZip& ASenha, const std::string& AEntradaFinal, size_t ATamanhoFinal)
      : Senha(ASenha), EntradaFinal(AEntradaFinal), TamanhoFinal(ATamanhoFinal) {}
  const TSenhaZip& Senha;
  const std::string& EntradaFinal;
  size_t TamanhoFinal;
  std::atomic<uint64_t> Bytes{0};
  std::string Final;

  // Reads entry AIndice to its end; the text of the fault, or empty.
  std::string LerEntrada(zip_t* AZip, zip_uint64_t AIndice, std::vector<char>& ABuffer) {
    zip_stat_t st;
    if (zip_stat_index(AZip, AIndice, 0, &st) < 0) return zip_strerror(AZip);
    if (st.name && std::string(st.name).ends_with('/') && st.size == 0) return {};
    const bool cifrado =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    const std::string senha = cifrado ? SenhaPara(st.encryption_method, Senha) : std::string();
    TArquivoZipAberto arquivo{cifrado ? zip_fopen_index_encrypted(AZip, AIndice, 0, senha.c_str())
                                      : zip_fopen_index(AZip, AIndice, 0)};
    if (!arquivo.F) return zip_strerror(AZip);
    const bool final = !EntradaFinal.empty() && st.name && EntradaFinal == st.name;
    std::string cauda;
    uLong crc = crc32(0, nullptr, 0);
    uint64_t lidos = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(arquivo.F, ABuffer.data(), ABuffer.size());
      if (n < 0) return zip_file_strerror(arquivo.F);
      if (n == 0) break;
      const auto tamanho = static_cast<size_t>(n);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(ABuffer.data()), static_cast<uInt>(tamanho));
      lidos += tamanho;
      if (final) {
        cauda.append(ABuffer.data(), tamanho);
        if (cauda.size() > TamanhoFinal) cauda.erase(0, cauda.size() - TamanhoFinal);
      }
    }
    if ((st.valid & ZIP_STAT_SIZE) && lidos != st.size) return "tamanho não confere";
    // An AES entry whose CRC field is zero (AE-2 of a short entry) relies on
    // its authentication code, which libzip checked at the end of the data.
    const bool semCrc = cifrado && st.encryption_method != ZIP_EM_TRAD_PKWARE && st.crc == 0;
    if ((st.valid & ZIP_STAT_CRC) && !semCrc && static_cast<uint32_t>(crc) != st.crc)
      return "CRC não confere";
    Bytes += lidos;
    if (final) Final = std::move(cauda);
    return {};
  }
};

int Trabalhadores(zip_int64_t AEntradas) {
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  return static_cast<int>(std::min<zip_int64_t>(n, std::max<zip_int64_t>(AEntradas, 1)));
}

}  // namespace

TVerificacaoZip VerificarZip(const std::string& AArquivo, const TSenhaZip& ASenha,
                             const std::string& AEntradaFinal, size_t ATamanhoFinal) {
  const std::string prefixo = "Verificação do ZIP " + AArquivo + " falhou: ";
  TLeitor leitor(ASenha, AEntradaFinal, ATamanhoFinal);
  zip_int64_t total = 0;
  std::string falha;
  std::mutex mutexFalha;
  try {
    TZipLeitura primeiro(AArquivo);
    total = zip_get_num_entries(primeiro.Z, 0);
    std::atomic<zip_int64_t> proximo{0};
    auto trabalhar = [&](zip_t* AZip) {
      std::vector<char> buffer(TAMANHO_LEITURA);
      for (zip_int64_t i; (i = proximo.fetch_add(1)) < total;) {
        std::string erro = leitor.LerEntrada(AZip, static_cast<zip_uint64_t>(i), buffer);
        if (erro.empty()) continue;
        const char* nome = zip_get_name(AZip, static_cast<zip_uint64_t>(i), 0);
        std::lock_guard trava(mutexFalha);
        if (falha.empty()) falha = std::string(nome ? nome : "?") + ": " + erro;
        proximo = total;
      }
    };
    std::vector<std::jthread> threads;
    for (int t = 1; t < Trabalhadores(total); ++t)
      threads.emplace_back([&] {
        try {
          TZipLeitura proprio(AArquivo);
          trabalhar(proprio.Z);
        } catch (const std::exception& e) {
          std::lock_guard trava(mutexFalha);
          if (falha.empty()) falha = e.what();
          proximo = total;
        }
      });
    trabalhar(primeiro.Z);
  } catch (const std::exception& e) {
    throw EvmErro(prefixo + e.what());
  }
  if (!falha.empty()) throw EvmErro(prefixo + falha);
  TVerificacaoZip r;
  r.Entradas = static_cast<uint64_t>(total);
  r.Bytes = leitor.Bytes;
  r.Final = std::move(leitor.Final);
  return r;
}

}  // namespace velmarith
