/*
 * Lays ZIP records onto a file descriptor through a 1 MiB buffer, with FPosicao counting every
 * byte handed in, buffered or not, so that it always gives the archive offset of the next byte.
 * IniciarEntrada stores a TRegistro with that offset and writes the local header. Escrever carries
 * the entry's data. Then either TerminarEntrada patches the header in place and adds the data
 * descriptor, or DescartarEntrada truncates the file back to the header. Fechar, called once after
 * all entries, turns FRegistros into the central directory and end records. The calls must come in
 * that order.
 */
#include "Zip/GravadorZip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

// Bytes gathered before a write. A write that would overflow the buffer flushes it first. A write
// of at least this size goes straight to the file.
constexpr size_t TAMANHO_BUFFER = 1 << 20;
constexpr uint32_t ASSINATURA_LOCAL = 0x04034b50;
constexpr uint32_t ASSINATURA_CENTRAL = 0x02014b50;
constexpr uint32_t ASSINATURA_DESCRITOR = 0x08074b50;
constexpr uint32_t ASSINATURA_FIM = 0x06054b50;
constexpr uint32_t ASSINATURA_FIM64 = 0x06064b50;
constexpr uint32_t ASSINATURA_LOCALIZADOR64 = 0x07064b50;
constexpr uint16_t FEITO_POR = (3 << 8) | 63;  // Unix, version 6.3
constexpr uint16_t VERSAO_ARMAZENADO = 10, VERSAO_COMUM = 20, VERSAO_ZIP64 = 45, VERSAO_AES = 51;
// WinZip's AE-2: below this size an AES entry's CRC is left out (zero), as
// it would give away much of so short a content.
constexpr uint64_t AES_SEM_CRC = 20;
// General purpose flag bits: bit 0 for encrypted, bit 3 for sizes in a trailing data descriptor,
// bit 11 for UTF-8 names.
constexpr uint16_t BIT_CIFRADO = 1, BIT_DESCRITOR = 8, BIT_UTF8 = 0x800;
constexpr uint16_t METODO_AES = 99;
constexpr uint16_t EXTRA_ZIP64 = 0x0001, EXTRA_AES = 0x9901;
constexpr uint16_t EXTRA_HORA = 0x5455, EXTRA_DONO = 0x7875;
constexpr uint8_t HORA_MODIFICACAO = 1;  // the timestamp field's flag: mtime present
// Used both as the threshold (with >=) and as the marker written into a 32-bit field. A size of
// exactly 0xFFFFFFFF therefore also goes to ZIP64, since that value in a classic field tells
// readers to look in the ZIP64 extra field.
constexpr uint64_t LIMITE32 = 0xFFFFFFFF;
constexpr uint64_t LIMITE16 = 0xFFFF;

// Appends v's N low bytes, least significant first.
template <int N>
void Por(std::string& s, uint64_t v) {
  // For example, Por<2>(s, 0x1234) appends 0x34 and then 0x12.
  for (int i = 0; i < N; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An empty text counts as ASCII, so an empty name does not get the UTF-8 flag.
bool Ascii(const std::string& ATexto) {
  return std::all_of(ATexto.begin(), ATexto.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

uint16_t Bits(const TCabecalhoZip& c) {
  uint16_t bits = 0;
  if (c.Cifra != TCifraEntrada::Nenhuma) bits |= BIT_CIFRADO;
  if (c.Descritor) bits |= BIT_DESCRITOR;
  if (!Ascii(c.Nome)) bits |= BIT_UTF8;
  return bits;
}

// WinZip's AES field: AE-2, "AE", AES-256, the data's own method.
std::string ExtraAes(const TCabecalhoZip& c) {
  // The field's data size is 7: vendor version (2), vendor id "AE" (2), strength (1), method (2).
  std::string s;
  Por<2>(s, EXTRA_AES);
  Por<2>(s, 7);
  Por<2>(s, 2);
  s += "AE";
  s += static_cast<char>(3);
  Por<2>(s, c.Metodo);
  return s;
}

// The fields local and central headers carry alike: the modification time
// (the central header of Info-ZIP's form has no access time either, so the
// two are the same bytes) and the owner, 4-byte UID and GID.
std::string ExtrasUnix(const TCabecalhoZip& c) {
  std::string s;
  // When the time does not fit unsigned 32 bits, no timestamp field is written and the entry keeps
  // only the MS-DOS time.
  const std::optional<uint32_t> hora = HoraUnixZip(c.Modificacao);
  if (c.HoraExata && hora) {
    Por<2>(s, EXTRA_HORA);
    // Data size 5: one flag byte and the 4-byte time.
    Por<2>(s, 5);
    s += static_cast<char>(HORA_MODIFICACAO);
    Por<4>(s, *hora);
  }
  if (c.TemDono) {
    Por<2>(s, EXTRA_DONO);
    // Data size 11: the version byte, then for each id a size byte and 4 bytes.
    Por<2>(s, 11);
    s += static_cast<char>(1);  // version
    s += static_cast<char>(4);
    Por<4>(s, c.Uid);
    s += static_cast<char>(4);
    Por<4>(s, c.Gid);
  }
  return s;
}

uint16_t Versao(const TCabecalhoZip& c, bool AZip64) {
  // AES wins over ZIP64 because its version is the higher of the two. A directory always needs
  // 2.0, even when stored.
  if (c.Cifra == TCifraEntrada::Aes256) return VERSAO_AES;
  if (AZip64) return VERSAO_ZIP64;
  const bool diretorio = !c.Nome.empty() && c.Nome.back() == '/';
  return c.Metodo == 0 && c.Cifra == TCifraEntrada::Nenhuma && !diretorio ? VERSAO_ARMAZENADO
                                                                          : VERSAO_COMUM;
}

uint32_t CampoCrc(const TCabecalhoZip& c) {
  // For example, an AES entry of 12 bytes gets 0 in its CRC field, while one of 20 bytes or more
  // gets its real CRC.
  return c.Cifra == TCifraEntrada::Aes256 && c.TamanhoOriginal < AES_SEM_CRC ? 0 : c.Crc;
}

// The run of fields the local header and the central record share, from the
// version needed to the sizes; a size marked ZIP64 stands in the extra field.
void CamposComuns(std::string& s, const TCabecalhoZip& c, uint16_t AHora, uint16_t AData,
                  bool AZip64, bool AGravado64, bool AOriginal64) {
  Por<2>(s, Versao(c, AZip64));
  Por<2>(s, Bits(c));
  Por<2>(s, c.Cifra == TCifraEntrada::Aes256 ? METODO_AES : c.Metodo);
  Por<2>(s, AHora);
  Por<2>(s, AData);
  Por<4>(s, CampoCrc(c));
  // The marker sends readers to the ZIP64 extra field for this size.
  Por<4>(s, AGravado64 ? LIMITE32 : c.TamanhoGravado);
  Por<4>(s, AOriginal64 ? LIMITE32 : c.TamanhoOriginal);
}

}  // namespace

// The time packs hour<<11 | minute<<5 | second/2. For example, 14:30:47 gives 14<<11 | 30<<5 | 23
// = 29655, so an odd second reads back one second earlier.
std::pair<uint16_t, uint16_t> HoraDataDos(time_t AQuando) {
  std::tm t{};
  if (!localtime_r(&AQuando, &t) || t.tm_year < 80) return {0, (1 << 5) | 1};  // 1980-01-01
  // Past the 7-bit year field's range, the value is clamped to its largest: year offset 127, month
  // 12, day 31, and 23:59:58.
  if (t.tm_year > 207) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  const auto hora = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec >> 1));
  const auto data =
      static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  return {hora, data};
}

std::optional<uint32_t> HoraUnixZip(time_t AQuando) {
  // A negative time or one beyond UINT32_MAX has no unsigned 32-bit form.
  if (AQuando < 0 || AQuando > static_cast<time_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<uint32_t>(AQuando);
}

TGravadorZip::TGravadorZip(int AArquivo, std::string ACaminho)
    : FArquivo(AArquivo), FCaminho(std::move(ACaminho)) {
  FBuffer.reserve(TAMANHO_BUFFER);
}

// The path goes into the error only when one was given to the constructor.
void TGravadorZip::FalharSistema(int ACodigo) const {
  if (FCaminho.empty()) throw ErroSistema(ACodigo);
  throw ErroSistema(ACodigo, FCaminho);
}

// An OS error from the platform write is raised again as ErroSistema, so that it carries FCaminho.
void TGravadorZip::GravarNoArquivo(const void* ADados, size_t ATamanho, int64_t APosicao) {
  try {
    plataforma::GravarTudo(FArquivo, ADados, ATamanho, APosicao);
  } catch (const EOSError& e) {
    FalharSistema(e.Codigo());
  }
}

std::string TGravadorZip::CabecalhoLocal(const TRegistro& r) const {
  const TCabecalhoZip& c = r.Cabecalho;
  std::string s;
  Por<4>(s, ASSINATURA_LOCAL);
  // The local header uses one ZIP64 choice for version and both sizes, and its ZIP64 extra always
  // holds both sizes, original first (16 bytes).
  CamposComuns(s, c, r.Hora, r.Data, r.Zip64Local, r.Zip64Local, r.Zip64Local);
  std::string extra;
  if (r.Zip64Local) {
    Por<2>(extra, EXTRA_ZIP64);
    Por<2>(extra, 16);
    Por<8>(extra, c.TamanhoOriginal);
    Por<8>(extra, c.TamanhoGravado);
  }
  if (c.Cifra == TCifraEntrada::Aes256) extra += ExtraAes(c);
  extra += ExtrasUnix(c);
  Por<2>(s, c.Nome.size());
  Por<2>(s, extra.size());
  return s + c.Nome + extra;
}

// A position of -1 appends at the descriptor's current offset.
void TGravadorZip::Descarregar() {
  GravarNoArquivo(FBuffer.data(), FBuffer.size(), -1);
  FBuffer.clear();
}

// The buffer is flushed first. Otherwise the header being patched could still sit in the buffer,
// and its later flush would write the old bytes over the patch.
void TGravadorZip::GravarEm(uint64_t APosicao, const std::string& ABytes) {
  Descarregar();
  GravarNoArquivo(ABytes.data(), ABytes.size(), static_cast<int64_t>(APosicao));
}

// FPosicao advances before any write. For example, with 900 KiB buffered, a 200 KiB write flushes
// first and then buffers. A 2 MiB write flushes and then goes straight to the file.
void TGravadorZip::Escrever(const void* ADados, size_t ATamanho) {
  const char* p = static_cast<const char*>(ADados);
  FPosicao += ATamanho;
  if (FBuffer.size() + ATamanho > TAMANHO_BUFFER) Descarregar();
  if (ATamanho >= TAMANHO_BUFFER) {
    GravarNoArquivo(p, ATamanho, -1);
    return;
  }
  FBuffer.insert(FBuffer.end(), p, p + ATamanho);
}

void TGravadorZip::IniciarEntrada(const TCabecalhoZip& ACabecalho) {
  // The name's length field is 16 bits, so a longer name is refused with ENAMETOOLONG.
  if (ACabecalho.Nome.size() > LIMITE16) throw ErroSistema(ENAMETOOLONG, ACabecalho.Nome);
  const auto [hora, data] = ACabecalho.DosGravado
                                ? std::pair{ACabecalho.HoraDos, ACabecalho.DataDos}
                                : HoraDataDos(ACabecalho.Modificacao);
  // Posicao is FPosicao taken before the header is written. Zip64Local is decided from the
  // expected sizes only, because the header's length cannot change later.
  TRegistro r{ACabecalho, FPosicao,
              ACabecalho.TamanhoOriginal >= LIMITE32 || ACabecalho.TamanhoGravado >= LIMITE32, hora,
              data};
  const std::string cabecalho = CabecalhoLocal(r);
  FRegistros.push_back(std::move(r));
  Escrever(cabecalho.data(), cabecalho.size());
}

void TGravadorZip::TerminarEntrada(uint32_t ACrc, uint64_t ATamanhoOriginal,
                                   uint64_t ATamanhoGravado) {
  // Acts on the entry begun last, so IniciarEntrada must have been called before it.
  TRegistro& r = FRegistros.back();
  TCabecalhoZip& c = r.Cabecalho;
  const bool mudou =
      c.Crc != ACrc || c.TamanhoOriginal != ATamanhoOriginal || c.TamanhoGravado != ATamanhoGravado;
  c.Crc = ACrc;
  c.TamanhoOriginal = ATamanhoOriginal;
  c.TamanhoGravado = ATamanhoGravado;
  // Sizes that outgrew the local header's fields cannot be written back.
  if (!r.Zip64Local && (ATamanhoOriginal >= LIMITE32 || ATamanhoGravado >= LIMITE32))
    throw ErroSistema(EFBIG, c.Nome);
  // The rewritten header has the same length as the first one: name, flags, extras and Zip64Local
  // are unchanged, and only the CRC and size values differ.
  if (mudou) GravarEm(r.Posicao, CabecalhoLocal(r));
  if (!c.Descritor) return;
  std::string d;
  Por<4>(d, ASSINATURA_DESCRITOR);
  Por<4>(d, c.Crc);
  // The descriptor's sizes are 8 bytes wide exactly when the local header took ZIP64.
  if (r.Zip64Local) {
    Por<8>(d, c.TamanhoGravado);
    Por<8>(d, c.TamanhoOriginal);
  } else {
    Por<4>(d, c.TamanhoGravado);
    Por<4>(d, c.TamanhoOriginal);
  }
  Escrever(d.data(), d.size());
}

void TGravadorZip::DescartarEntrada() {
  // Flushing first makes the truncation cover everything written. FPosicao then goes back to the
  // discarded header's offset, where the next entry will start.
  Descarregar();
  FPosicao = FRegistros.back().Posicao;
  FRegistros.pop_back();
  try {
    plataforma::CortarEm(FArquivo, static_cast<int64_t>(FPosicao));
  } catch (const EOSError& e) {
    FalharSistema(e.Codigo());
  }
}

void TGravadorZip::Fechar() {
  const uint64_t inicioCentral = FPosicao;
  for (const TRegistro& r : FRegistros) {
    const TCabecalhoZip& c = r.Cabecalho;
    // An entry whose local header took ZIP64 sizes keeps them here too,
    // also when it came out smaller: readers compare the two records.
    const bool original64 = c.TamanhoOriginal >= LIMITE32 || r.Zip64Local;
    const bool gravado64 = c.TamanhoGravado >= LIMITE32 || r.Zip64Local;
    const bool posicao64 = r.Posicao >= LIMITE32;
    const bool zip64 = original64 || gravado64 || posicao64;
    std::string extra;
    if (zip64) {
      // Only the fields at their limit go into the extra, in the order original size, stored size,
      // offset. LerExtras in the reader reads them in that same order.
      std::string campos;
      if (original64) Por<8>(campos, c.TamanhoOriginal);
      if (gravado64) Por<8>(campos, c.TamanhoGravado);
      if (posicao64) Por<8>(campos, r.Posicao);
      Por<2>(extra, EXTRA_ZIP64);
      Por<2>(extra, campos.size());
      extra += campos;
    }
    if (c.Cifra == TCifraEntrada::Aes256) extra += ExtraAes(c);
    extra += ExtrasUnix(c);
    std::string s;
    Por<4>(s, ASSINATURA_CENTRAL);
    Por<2>(s, FEITO_POR);
    // With zip64 set, the version needed becomes 4.5 (unless AES), and only the fields moved to
    // the extra carry the marker.
    CamposComuns(s, c, r.Hora, r.Data, zip64, gravado64, original64);
    Por<2>(s, c.Nome.size());
    Por<2>(s, extra.size());
    Por<2>(s, 0);  // comment
    Por<2>(s, 0);  // disk
    Por<2>(s, 0);  // internal attributes
    // The high 16 bits hold the Unix mode, which the reader takes back when the record is made by
    // Unix.
    Por<4>(s, c.AtributosExternos);
    Por<4>(s, posicao64 ? LIMITE32 : r.Posicao);
    s += c.Nome;
    s += extra;
    Escrever(s.data(), s.size());
  }
  const uint64_t tamanhoCentral = FPosicao - inicioCentral;
  const uint64_t entradas = FRegistros.size();
  std::string fim;
  // The >= matters here: a classic count of 0xFFFF or a field of 0xFFFFFFFF is read as a marker,
  // for example by LerDiretorioCentral, which then looks for the ZIP64 records.
  if (entradas >= LIMITE16 || inicioCentral >= LIMITE32 || tamanhoCentral >= LIMITE32) {
    const uint64_t inicioFim64 = FPosicao;
    Por<4>(fim, ASSINATURA_FIM64);
    // The ZIP64 end record is 56 bytes. 44 counts what follows its signature and this size field:
    // 2+2+4+4+8+8+8+8.
    Por<8>(fim, 44);  // what follows this field
    Por<2>(fim, FEITO_POR);
    Por<2>(fim, VERSAO_ZIP64);
    Por<4>(fim, 0);
    Por<4>(fim, 0);
    Por<8>(fim, entradas);
    Por<8>(fim, entradas);
    Por<8>(fim, tamanhoCentral);
    Por<8>(fim, inicioCentral);
    // The locator comes right before the classic end record, where readers look for it: it holds
    // the disk 0, the ZIP64 end record's offset and a total of 1 disk.
    Por<4>(fim, ASSINATURA_LOCALIZADOR64);
    Por<4>(fim, 0);
    Por<8>(fim, inicioFim64);
    Por<4>(fim, 1);
  }
  Por<4>(fim, ASSINATURA_FIM);
  Por<2>(fim, 0);
  Por<2>(fim, 0);
  // The classic fields are clamped to their markers. For example, 70000 entries are written as
  // 0xFFFF and read from the ZIP64 record.
  Por<2>(fim, std::min(entradas, LIMITE16));
  Por<2>(fim, std::min(entradas, LIMITE16));
  Por<4>(fim, std::min(tamanhoCentral, LIMITE32));
  Por<4>(fim, std::min(inicioCentral, LIMITE32));
  Por<2>(fim, 0);  // comment
  Escrever(fim.data(), fim.size());
  // The final flush puts every byte on the descriptor. The descriptor is neither closed nor synced
  // here.
  Descarregar();
}

}  // namespace velmarith
