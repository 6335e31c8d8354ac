#include "VerificacaoZip.h"

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "CifraAesZip.h"
#include "CifraTradicionalZip.h"
#include "Erros.h"
#include "GravadorZip.h"
#include "Windows1252.h"

namespace velmarith {

namespace {

constexpr size_t TAMANHO_LEITURA = 1 << 20;
// A deflated entry up to this size is read whole and inflated in one call
// (libdeflate, several times zlib's speed); a larger one passes through
// libzip's streaming inflate, so memory stays flat.
constexpr uint64_t LIMITE_INTEIRA = 16 << 20;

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

// Reads exactly ATamanho bytes of an open entry; false when it ends sooner.
bool LerTudo(zip_file_t* AArquivo, unsigned char* ADestino, size_t ATamanho) {
  for (size_t feito = 0; feito < ATamanho;) {
    const zip_int64_t r = zip_fread(AArquivo, ADestino + feito, ATamanho - feito);
    if (r <= 0) return false;
    feito += static_cast<size_t>(r);
  }
  return true;
}

// The password bytes for an entry's own scheme: an archive that was added to
// may hold entries of both.

struct TInflacaoZlib {
  z_stream Z{};
  bool Iniciada = false;
  ~TInflacaoZlib() {
    if (Iniciada) inflateEnd(&Z);
  }
};

struct TLeitor {
  TLeitor(const TSenhaZip& ASenha, const std::string& AEntradaFinal, size_t ATamanhoFinal,
          const TChavesAesZip* AChaves)
      : Senha(ASenha),
        SenhaTradicional(Utf8ParaWindows1252(ASenha.Senha)),
        EntradaFinal(AEntradaFinal),
        TamanhoFinal(ATamanhoFinal),
        Chaves(AChaves) {}
  const TSenhaZip& Senha;
  const std::string SenhaTradicional;  // the password's bytes under the traditional scheme
  const std::string& EntradaFinal;
  size_t TamanhoFinal;
  const TChavesAesZip* Chaves;
  std::atomic<uint64_t> Bytes{0};
  std::string Final;

  // What each worker reuses from entry to entry.
  struct TArea {
    std::vector<char> Buffer = std::vector<char>(TAMANHO_LEITURA);
    std::vector<char> Comprimido;
    std::vector<char> Inflado = std::vector<char>(TAMANHO_LEITURA);
    libdeflate_decompressor* Inflador = libdeflate_alloc_decompressor();
    std::vector<unsigned char> Par[2];  // two traditional entries read whole
    TArea() {
      if (!Inflador) throw EvmErro("Inflate: sem memória");
    }
    ~TArea() { libdeflate_free_decompressor(Inflador); }
    TArea(const TArea&) = delete;
    TArea& operator=(const TArea&) = delete;
  };

  // The password bytes for an entry's own scheme: an archive that was added
  // to may hold entries of both.
  const std::string& SenhaPara(zip_uint16_t AMetodo) const {
    const bool aes =
        AMetodo == ZIP_EM_AES_128 || AMetodo == ZIP_EM_AES_192 || AMetodo == ZIP_EM_AES_256;
    return aes ? Senha.Senha : SenhaTradicional;
  }

  // The keys for a traditional entry's data, once its header took the
  // password: the header's last byte repeats the CRC's high byte, or the
  // time's for an entry written ahead of its CRC (as libzip writes them).
  // Empty for a wrong password.
  std::optional<TCifraTradicionalZip> AbrirTradicional(const unsigned char* ACabecalho,
                                                       const zip_stat_t& st) const {
    TCifraTradicionalZip cifra(SenhaTradicional);
    const unsigned char verificador = cifra.LerCabecalho(ACabecalho);
    if (verificador != static_cast<unsigned char>(st.crc >> 24) &&
        verificador != HoraDataDos(st.mtime).first >> 8)
      return std::nullopt;
    return cifra;
  }

  // Inflates a whole entry's data into AArea.Inflado in one call; false
  // when it is damaged or does not come to the entry's size.
  static bool InflarInteira(TArea& AArea, const void* ADados, size_t ATamanho, uint64_t AOriginal) {
    AArea.Inflado.resize(std::max<size_t>(AArea.Inflado.size(), static_cast<size_t>(AOriginal)));
    size_t entrada = 0, saida = 0;
    return libdeflate_deflate_decompress_ex(AArea.Inflador, ADados, ATamanho, AArea.Inflado.data(),
                                            static_cast<size_t>(AOriginal), &entrada,
                                            &saida) == LIBDEFLATE_SUCCESS &&
           saida == AOriginal;
  }

  // An entry read raw and decrypted here, AES-256 or traditional: AES keys
  // derived on this worker (libzip derives them more slowly, on every
  // entry) and its authentication code compared; the traditional scheme
  // decrypted by table (libzip calls into zlib for every byte). The data is
  // then counted as it is or inflated.
  template <typename TContar>
  std::string LerCifrado(zip_t* AZip, zip_uint64_t AIndice, const zip_stat_t& st, TArea& AArea,
                         TContar& AContar) {
    const bool aes = st.encryption_method == ZIP_EM_AES_256;
    const size_t tamanhoCabecalho =
        aes ? TCifraAesZip::TAMANHO_CABECALHO : TCifraTradicionalZip::TAMANHO_CABECALHO;
    const size_t acrescimo = aes ? TCifraAesZip::ACRESCIMO : tamanhoCabecalho;
    if (st.comp_size < acrescimo) return "dados cifrados incompletos";
    TArquivoZipAberto arquivo{zip_fopen_index(AZip, AIndice, ZIP_FL_ENCRYPTED)};
    if (!arquivo.F) return zip_strerror(AZip);
    auto ler = [&](unsigned char* ADestino, size_t ATamanho) {
      return LerTudo(arquivo.F, ADestino, ATamanho);
    };
    unsigned char cabecalho[TCifraAesZip::TAMANHO_CABECALHO];
    if (!ler(cabecalho, tamanhoCabecalho)) return "dados cifrados incompletos";
    std::optional<TCifraAesZip> cifraAes;
    std::optional<TCifraTradicionalZip> cifraTradicional;
    if (aes) {
      cifraAes.emplace(Senha.Senha, cabecalho, Chaves);
      if (std::memcmp(cifraAes->Cabecalho().data(), cabecalho, tamanhoCabecalho) != 0)
        return "Wrong password provided";
    } else {
      cifraTradicional = AbrirTradicional(cabecalho, st);
      if (!cifraTradicional) return "Wrong password provided";
    }
    auto decifrar = [&](unsigned char* ADados, size_t ATamanho) {
      if (aes)
        cifraAes->Decifrar(ADados, ATamanho);
      else
        cifraTradicional->Decifrar(ADados, ATamanho);
    };
    uint64_t resta = st.comp_size - acrescimo;
    const bool deflate = st.comp_method == ZIP_CM_DEFLATE;
    const bool inteira = deflate && st.size <= LIMITE_INTEIRA && resta <= LIMITE_INTEIRA;
    TInflacaoZlib inflacao;
    if (deflate && !inteira && inflateInit2(&inflacao.Z, -MAX_WBITS) != Z_OK)
      return "Inflate: sem memória";
    inflacao.Iniciada = deflate && !inteira;
    if (inteira) AArea.Comprimido.resize(static_cast<size_t>(resta));
    size_t noBuffer = 0;
    bool fimDeflate = false;
    while (resta > 0) {
      auto* destino = reinterpret_cast<unsigned char*>(inteira ? AArea.Comprimido.data() + noBuffer
                                                               : AArea.Buffer.data());
      const size_t n = inteira
                           ? static_cast<size_t>(resta)
                           : static_cast<size_t>(std::min<uint64_t>(resta, AArea.Buffer.size()));
      if (!ler(destino, n)) return "dados cifrados incompletos";
      decifrar(destino, n);
      resta -= n;
      if (inteira) {
        noBuffer += n;
      } else if (!deflate) {
        AContar(reinterpret_cast<const char*>(destino), n);
      } else {
        z_stream& z = inflacao.Z;
        z.next_in = destino;
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0 && !fimDeflate) {
          z.next_out = reinterpret_cast<Bytef*>(AArea.Inflado.data());
          z.avail_out = static_cast<uInt>(AArea.Inflado.size());
          const int r = inflate(&z, Z_NO_FLUSH);
          if (r != Z_OK && r != Z_STREAM_END) return "dados comprimidos danificados";
          fimDeflate = r == Z_STREAM_END;
          AContar(AArea.Inflado.data(), AArea.Inflado.size() - z.avail_out);
        }
      }
    }
    if (aes) {
      unsigned char codigo[TCifraAesZip::TAMANHO_AUTENTICACAO];
      if (!ler(codigo, sizeof codigo)) return "dados cifrados incompletos";
      if (std::memcmp(cifraAes->Autenticacao().data(), codigo, sizeof codigo) != 0)
        return "código de autenticação não confere";
    }
    if (inteira) {
      if (!InflarInteira(AArea, AArea.Comprimido.data(), noBuffer, st.size))
        return "dados comprimidos danificados";
      AContar(AArea.Inflado.data(), static_cast<size_t>(st.size));
    } else if (deflate && !fimDeflate) {
      return "dados comprimidos danificados";
    }
    return {};
  }

  // The last checks of an entry read to its end: its size, its CRC, and the
  // tail of the final entry kept.
  std::string Conferir(const zip_stat_t& st, uint32_t ACrc, uint64_t ALidos, bool AFinal,
                       std::string& ACauda) {
    if ((st.valid & ZIP_STAT_SIZE) && ALidos != st.size) return "tamanho não confere";
    // An AES entry whose CRC field is zero (AE-2 of a short entry) relies on
    // its authentication code, which was checked at the end of the data.
    const bool cifrado =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    const bool semCrc = cifrado && st.encryption_method != ZIP_EM_TRAD_PKWARE && st.crc == 0;
    if ((st.valid & ZIP_STAT_CRC) && !semCrc && ACrc != st.crc) return "CRC não confere";
    Bytes += ALidos;
    if (AFinal) Final = std::move(ACauda);
    return {};
  }

  // A traditional entry small enough to be read whole, in one call.
  static bool TradicionalInteira(const zip_stat_t& st) {
    const zip_uint64_t campos = ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_SIZE |
                                ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
    return (st.valid & campos) == campos && st.encryption_method == ZIP_EM_TRAD_PKWARE &&
           (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE) &&
           st.comp_size >= TCifraTradicionalZip::TAMANHO_CABECALHO &&
           st.comp_size <= LIMITE_INTEIRA && st.size <= LIMITE_INTEIRA;
  }

  // Two traditional entries read whole and decrypted side by side (see
  // TCifraTradicionalZip::DecifrarPar), then each inflated and checked.
  // AErros receives each entry's fault, or empty.
  void LerParTradicional(zip_t* AZip, const zip_uint64_t (&AIndices)[2], const zip_stat_t (&st)[2],
                         TArea& AArea, std::string (&AErros)[2]) {
    std::optional<TCifraTradicionalZip> cifras[2];
    for (int k = 0; k < 2; ++k) {
      auto& dados = AArea.Par[k];
      dados.resize(static_cast<size_t>(st[k].comp_size));
      TArquivoZipAberto arquivo{zip_fopen_index(AZip, AIndices[k], ZIP_FL_ENCRYPTED)};
      if (!arquivo.F) {
        AErros[k] = zip_strerror(AZip);
        continue;
      }
      if (!LerTudo(arquivo.F, dados.data(), dados.size())) {
        AErros[k] = "dados cifrados incompletos";
        continue;
      }
      cifras[k] = AbrirTradicional(dados.data(), st[k]);
      if (!cifras[k]) AErros[k] = "Wrong password provided";
    }
    constexpr size_t CABECALHO = TCifraTradicionalZip::TAMANHO_CABECALHO;
    auto dados = [&](int k) { return AArea.Par[k].data() + CABECALHO; };
    auto tamanho = [&](int k) { return AArea.Par[k].size() - CABECALHO; };
    if (AErros[0].empty() && AErros[1].empty())
      TCifraTradicionalZip::DecifrarPar(*cifras[0], dados(0), tamanho(0), *cifras[1], dados(1),
                                        tamanho(1));
    else
      for (int k = 0; k < 2; ++k)
        if (AErros[k].empty()) cifras[k]->Decifrar(dados(k), tamanho(k));
    for (int k = 0; k < 2; ++k) {
      if (!AErros[k].empty()) continue;
      const unsigned char* claro = dados(k);
      size_t n = tamanho(k);
      if (st[k].comp_method == ZIP_CM_DEFLATE) {
        if (!InflarInteira(AArea, claro, n, st[k].size)) {
          AErros[k] = "dados comprimidos danificados";
          continue;
        }
        claro = reinterpret_cast<const unsigned char*>(AArea.Inflado.data());
        n = static_cast<size_t>(st[k].size);
      }
      const bool final = !EntradaFinal.empty() && st[k].name && EntradaFinal == st[k].name;
      std::string cauda;
      if (final) {
        const size_t guardar = std::min(n, TamanhoFinal);
        cauda.assign(reinterpret_cast<const char*>(claro) + n - guardar, guardar);
      }
      AErros[k] = Conferir(st[k], libdeflate_crc32(0, claro, n), n, final, cauda);
    }
  }

  // Reads entry AIndice to its end; the text of the fault, or empty.
  std::string LerEntrada(zip_t* AZip, zip_uint64_t AIndice, TArea& AArea) {
    zip_stat_t st;
    if (zip_stat_index(AZip, AIndice, 0, &st) < 0) return zip_strerror(AZip);
    if (st.name && std::string(st.name).ends_with('/') && st.size == 0) return {};
    const bool cifrado =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    const std::string& senha = cifrado ? SenhaPara(st.encryption_method) : Senha.Senha;
    // Whole: the entry's data decrypted but not inflated, inflated here.
    const bool inteira = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                         (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) &&
                         st.size <= LIMITE_INTEIRA && st.comp_size <= LIMITE_INTEIRA;
    const bool decifradoAqui =
        cifrado &&
        (st.encryption_method == ZIP_EM_AES_256 || st.encryption_method == ZIP_EM_TRAD_PKWARE) &&
        (st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD) &&
        (st.valid & ZIP_STAT_CRC) && (st.valid & ZIP_STAT_MTIME) &&
        (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
    const zip_flags_t modo = inteira ? ZIP_FL_COMPRESSED : 0;
    TArquivoZipAberto arquivo{decifradoAqui ? nullptr
                              : cifrado
                                  ? zip_fopen_index_encrypted(AZip, AIndice, modo, senha.c_str())
                                  : zip_fopen_index(AZip, AIndice, modo)};
    if (!decifradoAqui && !arquivo.F) return zip_strerror(AZip);
    const bool final = !EntradaFinal.empty() && st.name && EntradaFinal == st.name;
    std::string cauda;
    uint32_t crc = 0;
    uint64_t lidos = 0;
    auto contar = [&](const char* ADados, size_t ATamanho) {
      crc = libdeflate_crc32(crc, ADados, ATamanho);
      lidos += ATamanho;
      if (final) {
        cauda.append(ADados, ATamanho);
        if (cauda.size() > TamanhoFinal) cauda.erase(0, cauda.size() - TamanhoFinal);
      }
    };
    if (decifradoAqui) {
      std::string erro = LerCifrado(AZip, AIndice, st, AArea, contar);
      if (!erro.empty()) return erro;
    } else if (inteira) {
      // Read to the end, also for libzip to check an AES entry's code.
      AArea.Comprimido.resize(static_cast<size_t>(st.comp_size));
      size_t n = 0;
      for (zip_int64_t r;; n += static_cast<size_t>(r)) {
        if (n == AArea.Comprimido.size()) AArea.Comprimido.resize(n + 4096);
        r = zip_fread(arquivo.F, AArea.Comprimido.data() + n, AArea.Comprimido.size() - n);
        if (r < 0) return zip_file_strerror(arquivo.F);
        if (r == 0) break;
      }
      if (!InflarInteira(AArea, AArea.Comprimido.data(), n, st.size))
        return "dados comprimidos danificados";
      contar(AArea.Inflado.data(), static_cast<size_t>(st.size));
    } else {
      for (;;) {
        const zip_int64_t n = zip_fread(arquivo.F, AArea.Buffer.data(), AArea.Buffer.size());
        if (n < 0) return zip_file_strerror(arquivo.F);
        if (n == 0) break;
        contar(AArea.Buffer.data(), static_cast<size_t>(n));
      }
    }
    return Conferir(st, crc, lidos, final, cauda);
  }
};

int Trabalhadores(zip_int64_t AEntradas) {
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  return static_cast<int>(std::min<zip_int64_t>(n, std::max<zip_int64_t>(AEntradas, 1)));
}

}  // namespace

TVerificacaoZip VerificarZip(const std::string& AArquivo, const TSenhaZip& ASenha,
                             const std::string& AEntradaFinal, size_t ATamanhoFinal,
                             const TChavesAesZip* AChaves) {
  const std::string prefixo = "Verificação do ZIP " + AArquivo + " falhou: ";
  TLeitor leitor(ASenha, AEntradaFinal, ATamanhoFinal, AChaves);
  zip_int64_t total = 0;
  std::string falha;
  std::mutex mutexFalha;
  try {
    TZipLeitura primeiro(AArquivo);
    total = zip_get_num_entries(primeiro.Z, 0);
    std::atomic<zip_int64_t> proximo{0};
    auto trabalhar = [&](zip_t* AZip) {
      TLeitor::TArea area;
      auto relatar = [&](zip_uint64_t AIndice, const std::string& AErro) {
        if (AErro.empty()) return;
        const char* nome = zip_get_name(AZip, AIndice, 0);
        std::lock_guard trava(mutexFalha);
        if (falha.empty()) falha = std::string(nome ? nome : "?") + ": " + AErro;
        proximo = total;
      };
      // Entries go out two at a time, so that two traditional ones read
      // whole are decrypted side by side.
      for (zip_int64_t i; (i = proximo.fetch_add(2)) < total;) {
        const zip_uint64_t indices[2] = {static_cast<zip_uint64_t>(i),
                                         static_cast<zip_uint64_t>(i + 1)};
        zip_stat_t st[2];
        const bool par = i + 1 < total && zip_stat_index(AZip, indices[0], 0, &st[0]) == 0 &&
                         zip_stat_index(AZip, indices[1], 0, &st[1]) == 0 &&
                         TLeitor::TradicionalInteira(st[0]) && TLeitor::TradicionalInteira(st[1]);
        if (par) {
          std::string erros[2];
          leitor.LerParTradicional(AZip, indices, st, area, erros);
          for (int k = 0; k < 2; ++k) relatar(indices[k], erros[k]);
          continue;
        }
        for (zip_int64_t j = i; j < std::min(i + 2, total); ++j)
          relatar(static_cast<zip_uint64_t>(j),
                  leitor.LerEntrada(AZip, static_cast<zip_uint64_t>(j), area));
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
