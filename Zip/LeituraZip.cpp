// One entry of an archive read as a stream: decrypted, inflated, and
// checked at its end (see LeitorZip.h).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace {
// Each refill of inflate reads at most this many stored bytes (256 KiB).
constexpr size_t TAMANHO_BLOCO = 256 << 10;
}

// Holds everything for one open entry. Abrir fills it, each Ler call drives Produzir, and Conferir
// runs once when the data ends.
struct TLeitorZip::TLeitura::TEstado {
  const TLeitorZip* Leitor = nullptr;
  TEntradaZip Entrada;
  uint64_t Posicao = 0;  // next stored byte to read
  // Abrir subtracts the encryption header, and for AES also the trailing code, so the cipher
  // header and the code never reach the decoder.
  uint64_t Resta = 0;    // stored bytes of data left (AES code excluded)
  std::optional<TCifraTradicionalZip> Tradicional;
  std::unique_ptr<TCifraAesZip> Aes;
  z_stream Z{};
  bool Inflando = false;
  bool FimDeflate = false;
  // Set once Conferir has passed, so later Ler calls return 0 without checking again.
  bool Terminada = false;
  std::vector<unsigned char> Comprimido = std::vector<unsigned char>(TAMANHO_BLOCO);
  uint32_t Crc = 0;
  uint64_t Produzidos = 0;

  ~TEstado() {
    if (Inflando) inflateEnd(&Z);
  }
  [[noreturn]] void Falhar(const std::string& ATexto) const {
    Leitor->FalharEntrada(Entrada, ATexto);
  }
  // Reads and decrypts up to ATamanho stored bytes.
  size_t LerDados(unsigned char* ADestino, size_t ATamanho) {
    // Never reads past the entry's stored data. Decrypting in read order keeps each cipher's
    // running state matched to the bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(ATamanho, Resta));
    if (n == 0) return 0;
    Leitor->LerGravado(Entrada, Posicao, ADestino, n);
    Posicao += n;
    Resta -= n;
    if (Tradicional) Tradicional->Decifrar(ADestino, n);
    if (Aes) Aes->Decifrar(ADestino, n);
    return n;
  }
  size_t Produzir(char* ABuffer, size_t ATamanho) {
    if (Entrada.Metodo == 0) return LerDados(reinterpret_cast<unsigned char*>(ABuffer), ATamanho);
    while (!FimDeflate) {
      // Refills when the input is drained. An empty refill before the deflate stream ends means
      // the stored data ran out early.
      if (Z.avail_in == 0) {
        Z.avail_in = static_cast<uInt>(LerDados(Comprimido.data(), Comprimido.size()));
        Z.next_in = Comprimido.data();
        if (Z.avail_in == 0) Falhar("dados comprimidos incompletos");
      }
      // avail_out is an unsigned int, so a request of 5 GiB is capped at 1 GiB.
      const auto vaga = static_cast<uInt>(std::min<size_t>(ATamanho, 1u << 30));
      Z.next_out = reinterpret_cast<Bytef*>(ABuffer);
      Z.avail_out = vaga;
      const int r = inflate(&Z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) Falhar("dados comprimidos danificados");
      FimDeflate = r == Z_STREAM_END;
      const size_t n = vaga - Z.avail_out;
      // Inflate may use input and produce nothing, for example on a block header. The loop
      // retries, so 0 comes back only at the stream's end.
      if (n > 0) return n;
    }
    return 0;
  }
  void Conferir() {
    if (Produzidos != Entrada.Tamanho) Falhar("tamanho não confere");
    // An AE-2 entry may carry no CRC: its authentication code stands for it.
    const bool semCrc = Entrada.Cifra == TCifraEntrada::Aes256 && Entrada.Crc == 0;
    if (!semCrc && Crc != Entrada.Crc)
      throw EvmErro("O arquivo ZIP está danificado: " + Entrada.Nome +
                    " não confere com sua soma de verificação");
    // The code is stored right after the data, where Posicao stands once the data is read. It is
    // compared with what the cipher computed while decrypting.
    if (Aes) {
      unsigned char codigo[TCifraAesZip::TAMANHO_AUTENTICACAO];
      Leitor->LerGravado(Entrada, Posicao, codigo, sizeof codigo);
      if (std::memcmp(Aes->Autenticacao().data(), codigo, sizeof codigo) != 0)
        Falhar("código de autenticação não confere");
    }
  }
};

TLeitorZip::TLeitura::TLeitura(std::unique_ptr<TEstado> AEstado) : FEstado(std::move(AEstado)) {}
TLeitorZip::TLeitura::~TLeitura() = default;
TLeitorZip::TLeitura::TLeitura(TLeitura&&) noexcept = default;

size_t TLeitorZip::TLeitura::Ler(char* ABuffer, size_t ATamanho) {
  TEstado& s = *FEstado;
  if (s.Terminada || ATamanho == 0) return 0;
  // Never more than the entry's size: a bomb stops at what it declared.
  const uint64_t falta = s.Entrada.Tamanho - s.Produzidos;
  // Asks for one byte more than is left, so output beyond the declared size shows up here. With
  // Tamanho 100, Produzidos 90 and a 4096-byte buffer, 11 bytes are requested; getting 11 fails.
  const size_t pedido = falta < ATamanho ? static_cast<size_t>(falta) + 1 : ATamanho;
  const size_t n = s.Produzir(ABuffer, pedido);
  if (n > falta) s.Falhar("tamanho não confere");
  s.Crc = libdeflate_crc32(s.Crc, ABuffer, n);
  s.Produzidos += n;
  // Zero bytes means the data is exhausted: the checks run once, and only then does the entry
  // count as finished.
  if (n == 0) {
    s.Conferir();
    s.Terminada = true;
  }
  return n;
}

TLeitorZip::TLeitura TLeitorZip::Abrir(const TEntradaZip& AEntrada) const {
  auto s = std::make_unique<TLeitura::TEstado>();
  s->Leitor = this;
  s->Entrada = AEntrada;
  // InicioDados also checks the local header against the central directory.
  s->Posicao = InicioDados(AEntrada);
  s->Resta = AEntrada.TamanhoGravado;
  if (AEntrada.Cifra == TCifraEntrada::Tradicional) {
    unsigned char cabecalho[TCifraTradicionalZip::TAMANHO_CABECALHO];
    if (s->Resta < sizeof cabecalho) FalharEntrada(AEntrada, "dados cifrados incompletos");
    LerGravado(AEntrada, s->Posicao, cabecalho, sizeof cabecalho);
    // AbrirTradicional raises on a wrong password before any data is handed out.
    s->Tradicional.emplace(AbrirTradicional(AEntrada, cabecalho));
    s->Posicao += sizeof cabecalho;
    s->Resta -= sizeof cabecalho;
  } else if (AEntrada.Cifra == TCifraEntrada::Aes256) {
    unsigned char cabecalho[TCifraAesZip::TAMANHO_CABECALHO];
    // There must be room for the header and the authentication code. Both leave Resta, so reading
    // stops before the code.
    if (s->Resta < TCifraAesZip::ACRESCIMO) FalharEntrada(AEntrada, "dados cifrados incompletos");
    LerGravado(AEntrada, s->Posicao, cabecalho, sizeof cabecalho);
    s->Aes = AbrirAes(cabecalho);
    s->Posicao += sizeof cabecalho;
    s->Resta -= TCifraAesZip::ACRESCIMO;
  }
  if (AEntrada.Metodo == 8) {
    // Negative window bits select raw deflate with no zlib header, as ZIP stores it. Inflando is
    // set only after success, so the destructor ends only a stream that was initialized.
    if (inflateInit2(&s->Z, -MAX_WBITS) != Z_OK) FalharEntrada(AEntrada, "sem memória");
    s->Inflando = true;
  }
  return TLeitura(std::move(s));
}

}  // namespace velmarith
