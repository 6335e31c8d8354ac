/*
 * Opens a ZIP archive by finding its end record in the file's tail and, when a classic field holds
 * its marker, the ZIP64 end record through its locator. It then parses every central record into
 * FEntradas: sizes, local header offset, name, times, owner, mode and cipher, with the extra
 * fields standing in for marked values. Every field is read through TCampos, so a truncated record
 * raises instead of reading out of bounds. InicioDados later checks an entry's local header and
 * returns where its data begins, keeping the data before the central directory. AbrirTradicional
 * and AbrirAes test the password against an entry's encryption header.
 */
#include "Zip/LeitorZip.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Comum/Windows1252.h"
#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"

namespace velmarith {

namespace {

constexpr uint32_t ASSINATURA_LOCAL = 0x04034b50;
constexpr uint32_t ASSINATURA_CENTRAL = 0x02014b50;
constexpr uint32_t ASSINATURA_FIM = 0x06054b50;
constexpr uint32_t ASSINATURA_LOCALIZADOR64 = 0x07064b50;
constexpr uint32_t ASSINATURA_FIM64 = 0x06064b50;
// Fixed sizes of each record up to its variable-length part.
constexpr size_t TAMANHO_FIM = 22;
constexpr size_t TAMANHO_CENTRAL = 46;
constexpr size_t TAMANHO_LOCAL = 30;
constexpr size_t TAMANHO_LOCALIZADOR64 = 20;
constexpr size_t TAMANHO_FIM64 = 56;
constexpr uint32_t LIMITE32 = 0xFFFFFFFF;
constexpr uint16_t METODO_AES = 99;
constexpr uint16_t EXTRA_ZIP64 = 0x0001;
constexpr uint16_t EXTRA_AES = 0x9901;
constexpr uint16_t EXTRA_HORA = 0x5455;
constexpr uint16_t EXTRA_DONO = 0x7875;
constexpr uint16_t FLAG_CIFRADO = 1 << 0;
constexpr uint16_t FLAG_DESCRITOR = 1 << 3;
// Bit 6 marks PKWARE strong encryption, which is refused.
constexpr uint16_t FLAG_CIFRA_FORTE = 1 << 6;
constexpr uint16_t SISTEMA_UNIX = 3;

// Little-endian fields of a record held in memory, never read past its end.
class TCampos {
 public:
  // Reads over memory it does not own. The caller keeps ADados alive while the reader is used.
  TCampos(const unsigned char* ADados, size_t ATamanho) : FDados(ADados), FTamanho(ATamanho) {}
  bool Resta(size_t N) const { return FPosicao + N <= FTamanho; }
  uint64_t Ler(size_t N) {
    if (!Resta(N)) throw EvmErro("registro incompleto");
    uint64_t v = 0;
    // Little-endian: byte i is shifted left by 8*i bits. Callers read at most 8 bytes.
    for (size_t i = 0; i < N; ++i) v |= static_cast<uint64_t>(FDados[FPosicao + i]) << (8 * i);
    FPosicao += N;
    return v;
  }
  uint16_t U16() { return static_cast<uint16_t>(Ler(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Ler(4)); }
  uint64_t U64() { return Ler(8); }
  std::string Texto(size_t N) {
    if (!Resta(N)) throw EvmErro("registro incompleto");
    std::string s(reinterpret_cast<const char*>(FDados + FPosicao), N);
    FPosicao += N;
    return s;
  }
  void Pular(size_t N) {
    if (!Resta(N)) throw EvmErro("registro incompleto");
    FPosicao += N;
  }
  size_t Posicao() const { return FPosicao; }

 private:
  const unsigned char* FDados;
  size_t FTamanho;
  size_t FPosicao = 0;
};

// Reverses the MS-DOS packing and doubles the stored seconds, so 29655 reads as 14:30:46. tm_isdst
// = -1 lets mktime work out daylight saving. Out-of-range fields are normalised by mktime.
std::time_t HoraLocal(uint16_t AHora, uint16_t AData) {
  std::tm t{};
  t.tm_year = (AData >> 9) + 80;
  t.tm_mon = ((AData >> 5) & 0x0F) - 1;
  t.tm_mday = AData & 0x1F;
  t.tm_hour = AHora >> 11;
  t.tm_min = (AHora >> 5) & 0x3F;
  t.tm_sec = (AHora & 0x1F) * 2;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// What the extra fields of a central record say beyond the ZIP64 sizes.
struct TExtras {
  uint16_t MetodoAes = 0;
  bool TemAes = false;
  bool TemHora = false;
  uint32_t Hora = 0;  // the extended timestamp's modification time, as stored
};

// The extended timestamp of a central record: flags, then the modification
// time when the first flag says so (the other times are in the local
// header only).
void LerHora(TCampos& ACampo, TExtras& AExtras) {
  // Needs the flag byte and 4 bytes. A field with bit 0 clear leaves TemHora false.
  if (!ACampo.Resta(5) || (ACampo.Ler(1) & 1) == 0) return;
  AExtras.Hora = ACampo.U32();
  AExtras.TemHora = true;
}

// The Unix UID/GID field, version 1: each id preceded by its size in bytes.
void LerDono(TCampos& ACampo, TEntradaZip& e) {
  // Only version 1 is read. Each id must have a size from 1 to 8 bytes and a value that fits 32
  // bits. Nothing is stored until both ids pass, so a partial field leaves TemDono false.
  if (!ACampo.Resta(1) || ACampo.Ler(1) != 1) return;
  uint64_t ids[2] = {};
  for (uint64_t& id : ids) {
    if (!ACampo.Resta(1)) return;
    const size_t tamanho = static_cast<size_t>(ACampo.Ler(1));
    if (tamanho == 0 || tamanho > 8 || !ACampo.Resta(tamanho)) return;
    id = ACampo.Ler(tamanho);
    if (id > 0xFFFFFFFF) return;
  }
  e.Uid = static_cast<uint32_t>(ids[0]);
  e.Gid = static_cast<uint32_t>(ids[1]);
  e.TemDono = true;
}

// The fields of the ZIP64 extra field that stand in for those at their
// limit, in the order the format gives them; the AES field's method; the
// time and owner fields.
void LerExtras(const std::string& AExtra, TEntradaZip& e, bool AGrandeOriginal, bool AGrandeGravado,
               bool AGrandePosicao, TExtras& AExtras) {
  TCampos c(reinterpret_cast<const unsigned char*>(AExtra.data()), AExtra.size());
  // Loops while a 4-byte field header remains. A trailing 1 to 3 bytes are ignored.
  while (c.Resta(4)) {
    const uint16_t id = c.U16();
    const uint16_t tamanho = c.U16();
    if (!c.Resta(tamanho)) throw EvmErro("campo extra incompleto");
    const size_t fim = c.Posicao() + tamanho;
    // The sub-reader is bounded to this field's data, so a short field raises instead of reading
    // into the next one.
    TCampos campo(reinterpret_cast<const unsigned char*>(AExtra.data()) + c.Posicao(), tamanho);
    if (id == EXTRA_ZIP64) {
      // Values are read only for the fields that held the marker, in the format's order. A ZIP64
      // field too short for them raises.
      if (AGrandeOriginal) e.Tamanho = campo.U64();
      if (AGrandeGravado) e.TamanhoGravado = campo.U64();
      if (AGrandePosicao) e.PosicaoLocal = campo.U64();
    } else if (id == EXTRA_AES && tamanho >= 7) {
      campo.Pular(2);  // AE-1 or AE-2: both carry the authentication code
      if (campo.Texto(2) != "AE") throw EvmErro("campo AES desconhecido");
      if (campo.Ler(1) != 3)
        throw EvmErro("criptografia AES de chave menor que 256 bits não suportada");
      AExtras.MetodoAes = campo.U16();
      AExtras.TemAes = true;
    } else if (id == EXTRA_HORA) {
      LerHora(campo, AExtras);
    } else if (id == EXTRA_DONO) {
      LerDono(campo, e);
    }
    // Moves to the field's end, however much the handler read.
    c.Pular(fim - c.Posicao());
  }
}

// The extended timestamp's 32 bits as a time. Info-ZIP writes times past
// 2038 as unsigned, and some writers times before 1970 as negative numbers:
// the MS-DOS date, which cannot be before 1980, tells the two apart.
std::time_t HoraExtendida(uint32_t AHora, uint16_t AData) {
  const int anoDos = 1980 + (AData >> 9);
  // For example, 0xFFFFFFF0 with a MS-DOS year offset of 0 becomes -16 seconds. With the high bit
  // set and a MS-DOS year of 2038 or later, the value stays unsigned.
  if ((AHora & 0x80000000u) != 0 && anoDos < 2038)
    return static_cast<std::time_t>(static_cast<int32_t>(AHora));
  return static_cast<std::time_t>(AHora);
}

// One record of the central directory; its data must start before
// AInicioCentral.
TEntradaZip LerRegistroCentral(TCampos& c, uint64_t AInicioCentral) {
  if (c.U32() != ASSINATURA_CENTRAL) throw EvmErro("diretório central danificado");
  TEntradaZip e;
  const uint16_t feitoPor = c.U16();
  // Skips the version needed to extract.
  c.U16();
  const uint16_t flags = c.U16();
  uint16_t metodo = c.U16();
  e.HoraDos = c.U16();
  const uint16_t data = c.U16();
  e.Crc = c.U32();
  e.TamanhoGravado = c.U32();
  e.Tamanho = c.U32();
  const uint16_t tamanhoNome = c.U16(), tamanhoExtra = c.U16(), tamanhoComentario = c.U16();
  // Skips the starting disk number and the internal attributes.
  c.U16();
  c.U16();
  const uint32_t atributos = c.U32();
  e.PosicaoLocal = c.U32();
  std::string nome = c.Texto(tamanhoNome);
  const std::string extra = c.Texto(tamanhoExtra);
  c.Pular(tamanhoComentario);
  TExtras extras;
  // Each size or offset equal to LIMITE32 is taken from the ZIP64 extra field instead.
  LerExtras(extra, e, e.Tamanho == LIMITE32, e.TamanhoGravado == LIMITE32,
            e.PosicaoLocal == LIMITE32, extras);
  // A name that is not valid UTF-8 is converted from Windows-1252.
  e.Nome = Utf8Valida(nome) ? std::move(nome) : Windows1252ParaUtf8(nome);
  e.Descritor = (flags & FLAG_DESCRITOR) != 0;
  e.DataDos = data;
  // HoraExata records only whether the field was present, so an entry copied from this archive
  // keeps having none.
  e.HoraExata = extras.TemHora;
  e.Modificado = extras.TemHora ? HoraExtendida(extras.Hora, data) : HoraLocal(e.HoraDos, data);
  e.AtributosExternos = atributos;
  // The mode is taken only when the record is made by Unix. Otherwise Modo keeps its default.
  if ((feitoPor >> 8) == SISTEMA_UNIX) e.Modo = atributos >> 16;
  if (flags & FLAG_CIFRA_FORTE)
    throw EvmErro(e.Nome + ": criptografia forte da PKWARE não suportada");
  if (flags & FLAG_CIFRADO) {
    // For AES, method 99 is replaced by the data's real method from the AES extra field, and that
    // method is then checked below.
    if (metodo == METODO_AES) {
      if (!extras.TemAes) throw EvmErro(e.Nome + ": campo AES ausente");
      e.Cifra = TCifraEntrada::Aes256;
      metodo = extras.MetodoAes;
    } else {
      e.Cifra = TCifraEntrada::Tradicional;
    }
  }
  if (metodo != 0 && metodo != 8)
    throw EvmErro(e.Nome + ": método de compressão " + std::to_string(metodo) + " não suportado");
  e.Metodo = metodo;
  // The local header must lie before the central directory.
  if (e.PosicaoLocal >= AInicioCentral) throw EvmErro(e.Nome + ": cabeçalho local fora do arquivo");
  return e;
}

}  // namespace

// The type bits of a Unix mode as ZIP archives record them.
bool TEntradaZip::Link() const { return (Modo & 0170000) == 0120000; }

TLeitorZip::TLeitorZip(const std::string& AArquivo, const std::string& ASenha)
    : FArquivo(AArquivo), FSenha(ASenha) {
  // Traditional entries are tried with the password as given and also with its Windows-1252 form,
  // when that form differs.
  FSenhasTradicionais.push_back(ASenha);
  const std::string legado = Utf8ParaWindows1252(ASenha);
  if (legado != ASenha) FSenhasTradicionais.push_back(legado);
  // Any failure, from opening the file to a bad record, is raised again naming the archive.
  try {
    FLeitura = std::make_unique<plataforma::TArquivoLeitura>(AArquivo);
    LerDiretorioCentral();
  } catch (const std::exception& e) {
    throw EvmErro("Não foi possível abrir o arquivo ZIP " + AArquivo + ": " + e.what());
  }
}

TLeitorZip::~TLeitorZip() = default;

void TLeitorZip::Falhar(const std::string& ATexto) const { throw EvmErro(ATexto); }

void TLeitorZip::FalharEntrada(const TEntradaZip& AEntrada, const std::string& ATexto) const {
  throw EvmErro("Erro ao ler " + AEntrada.Nome + " do arquivo ZIP: " + ATexto);
}

void TLeitorZip::LerDiretorioCentral() {
  const uint64_t tamanho = FLeitura->Tamanho();
  if (tamanho < TAMANHO_FIM) Falhar("não é um arquivo ZIP");
  // The end record sits in the last 64 KiB and 22 bytes (its comment).
  const size_t janela = static_cast<size_t>(std::min<uint64_t>(tamanho, TAMANHO_FIM + 0xFFFF));
  std::vector<unsigned char> fim(janela);
  FLeitura->LerEm(tamanho - janela, fim.data(), janela);
  size_t achado = janela;
  // Scans backwards from the last offset where a 22-byte record fits, and stops at the first
  // signature found, which is the one nearest the end.
  for (size_t i = janela - TAMANHO_FIM + 1; i-- > 0;) {
    TCampos c(fim.data() + i, 4);
    if (c.U32() == ASSINATURA_FIM) {
      achado = i;
      break;
    }
  }
  if (achado == janela) Falhar("não é um arquivo ZIP");
  const uint64_t posicaoFim = tamanho - janela + achado;
  TCampos f(fim.data() + achado, janela - achado);
  f.Pular(4);
  // total is the whole archive's count. The count for this disk, read just before it, is skipped.
  const uint16_t disco = f.U16(), discoCentral = f.U16();
  f.U16();
  uint64_t total = f.U16();
  uint64_t tamanhoCentral = f.U32();
  uint64_t inicioCentral = f.U32();
  if (disco != 0 || discoCentral != 0) Falhar("arquivo ZIP em vários volumes não suportado");
  uint64_t limite = posicaoFim;
  // Any field at its marker means the real values are in the ZIP64 end record.
  if (total == 0xFFFF || tamanhoCentral == LIMITE32 || inicioCentral == LIMITE32) {
    if (posicaoFim < TAMANHO_LOCALIZADOR64) Falhar("registro ZIP64 ausente");
    unsigned char loc[TAMANHO_LOCALIZADOR64];
    // The locator is expected in the 20 bytes right before the classic end record.
    FLeitura->LerEm(posicaoFim - TAMANHO_LOCALIZADOR64, loc, sizeof loc);
    TCampos l(loc, sizeof loc);
    if (l.U32() != ASSINATURA_LOCALIZADOR64) Falhar("registro ZIP64 ausente");
    l.U32();
    const uint64_t posicao64 = l.U64();
    // The 56-byte ZIP64 end record must fit wholly before the locator.
    if (posicao64 > posicaoFim - TAMANHO_LOCALIZADOR64 - TAMANHO_FIM64)
      Falhar("registro ZIP64 fora do arquivo");
    unsigned char r64[TAMANHO_FIM64];
    FLeitura->LerEm(posicao64, r64, sizeof r64);
    TCampos z(r64, sizeof r64);
    if (z.U32() != ASSINATURA_FIM64) Falhar("registro ZIP64 danificado");
    // Skips the record size, the two versions, the two disk numbers and this disk's entry count,
    // to reach the total.
    z.Pular(8 + 2 + 2 + 4 + 4 + 8);
    total = z.U64();
    tamanhoCentral = z.U64();
    inicioCentral = z.U64();
    limite = posicao64;
  }
  // The directory must end by the limit. The check is written as a subtraction so a large
  // tamanhoCentral cannot overflow.
  if (inicioCentral > limite || tamanhoCentral > limite - inicioCentral)
    Falhar("diretório central fora do arquivo");
  // Each central record takes at least 46 bytes. For example, a 460-byte directory can hold at
  // most 10 entries, which also bounds the reserve below.
  if (total > tamanhoCentral / TAMANHO_CENTRAL) Falhar("número de entradas inconsistente");
  FInicioCentral = inicioCentral;
  std::vector<unsigned char> central(static_cast<size_t>(tamanhoCentral));
  if (FLeitura->LerEm(inicioCentral, central.data(), central.size()) != central.size())
    Falhar("diretório central incompleto");
  TCampos c(central.data(), central.size());
  FEntradas.reserve(static_cast<size_t>(total));
  for (uint64_t i = 0; i < total; ++i) {
    FEntradas.push_back(LerRegistroCentral(c, FInicioCentral));
    // Indice is the entry's place in the central directory.
    FEntradas.back().Indice = i;
  }
}

uint64_t TLeitorZip::InicioDados(const TEntradaZip& AEntrada) const {
  unsigned char local[TAMANHO_LOCAL];
  // The fixed part of the local header must fit before the central directory.
  if (AEntrada.PosicaoLocal > FInicioCentral - TAMANHO_LOCAL ||
      FLeitura->LerEm(AEntrada.PosicaoLocal, local, sizeof local) != sizeof local)
    FalharEntrada(AEntrada, "cabeçalho local fora do arquivo");
  TCampos c(local, sizeof local);
  if (c.U32() != ASSINATURA_LOCAL) FalharEntrada(AEntrada, "cabeçalho local danificado");
  // Skips version, flags, method, time, date, CRC and both sizes (22 bytes). The name and extra
  // lengths used next are the local header's, which may differ from the central record's.
  c.Pular(22);
  const uint16_t tamanhoNome = c.U16(), tamanhoExtra = c.U16();
  const uint64_t inicio = AEntrada.PosicaoLocal + TAMANHO_LOCAL + tamanhoNome + tamanhoExtra;
  // The data lies wholly before the central directory.
  if (inicio > FInicioCentral || AEntrada.TamanhoGravado > FInicioCentral - inicio)
    FalharEntrada(AEntrada, "dados fora do arquivo");
  return inicio;
}

void TLeitorZip::LerGravado(const TEntradaZip& AEntrada, uint64_t APosicao, void* ADestino,
                            size_t ATamanho) const {
  if (FLeitura->LerEm(APosicao, ADestino, ATamanho) != ATamanho)
    FalharEntrada(AEntrada, "dados cifrados incompletos");
}

TCifraTradicionalZip TLeitorZip::AbrirTradicional(const TEntradaZip& AEntrada,
                                                  const unsigned char* ACabecalho) const {
  // The header's last byte repeats the CRC's high byte, or the time's for
  // an entry written ahead of its CRC.
  const auto esperado =
      static_cast<unsigned char>(AEntrada.Descritor ? AEntrada.HoraDos >> 8 : AEntrada.Crc >> 24);
  for (const std::string& senha : FSenhasTradicionais) {
    TCifraTradicionalZip cifra(senha);
    if (cifra.LerCabecalho(ACabecalho) == esperado) return cifra;
  }
  // An empty password reports the archive as protected. Otherwise it reports the password as
  // wrong.
  throw EvmErro(FSenha.empty() ? "O arquivo ZIP está protegido por senha"
                               : "Senha do arquivo ZIP incorreta");
}

std::unique_ptr<TCifraAesZip> TLeitorZip::AbrirAes(const unsigned char* ACabecalho) const {
  auto cifra = std::make_unique<TCifraAesZip>(FSenha, ACabecalho, FChaves);
  // The cipher's header is built from the password and the stored header's salt. A mismatch with
  // the stored bytes means the password does not fit.
  if (std::memcmp(cifra->Cabecalho().data(), ACabecalho, TCifraAesZip::TAMANHO_CABECALHO) != 0)
    throw EvmErro(FSenha.empty() ? "O arquivo ZIP está protegido por senha"
                                 : "Senha do arquivo ZIP incorreta");
  return cifra;
}

bool TLeitorZip::EhZip(const std::string& AArquivo) {
  try {
    plataforma::TArquivoLeitura arquivo(AArquivo);
    unsigned char inicio[4] = {};
    if (arquivo.LerEm(0, inicio, sizeof inicio) != sizeof inicio) return false;
    // These are the first four bytes of a local header or of an end record, as ASSINATURA_LOCAL
    // and ASSINATURA_FIM give them in little-endian order. The end record alone covers an archive
    // with no entries. Any error while opening or reading the file gives false.
    return inicio[0] == 'P' && inicio[1] == 'K' &&
           ((inicio[2] == 3 && inicio[3] == 4) || (inicio[2] == 5 && inicio[3] == 6));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velmarith
