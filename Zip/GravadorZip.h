#pragma once
// The ZIP format laid down entry after entry on a file descriptor: local
// header, data, optional data descriptor, then the central directory and its
// end record, with ZIP64 records wherever a size, an offset or the number
// of entries does not fit the classic fields. The writer decides nothing
// about the data: it is handed each entry's bytes as they are to be stored
// (deflated and encrypted already) and the values its headers carry.
//
// Headers are written as other Unix ZIP tools write them: made by Unix,
// version 6.3; version 2.0 needed (4.5 with ZIP64 fields, 5.1 for AES); the
// UTF-8 flag on names that are not ASCII; WinZip's AE-2 extra field on AES
// entries, with the real CRC.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmarith {

// An entry's MS-DOS time and date (local time), from 1980 to 2107.
std::pair<uint16_t, uint16_t> HoraDataDos(time_t AQuando);

// The extended timestamp field's 32 bits for AQuando, as Info-ZIP writes
// them: seconds since 1970 unsigned, so a time past 2038 reads back exactly
// in unzip and 7-Zip. A time before 1970 or after 2106-02-07 has none (7-Zip
// would read a negative number as a time after 2038): such an entry keeps
// only its MS-DOS time, as before.
std::optional<uint32_t> HoraUnixZip(time_t AQuando);

enum class TCifraEntrada { Nenhuma, Tradicional, Aes256 };

struct TCabecalhoZip {
  std::string Nome;     // UTF-8, "/" separated; a folder ends with "/"
  uint16_t Metodo = 0;  // of the data itself: 0 stored, 8 deflated
  TCifraEntrada Cifra = TCifraEntrada::Nenhuma;
  bool Descritor = false;  // sizes and CRC also follow the data
  time_t Modificacao = 0;
  // Modificacao is exact: the extended timestamp field is written (when
  // HoraUnixZip holds it). An entry copied from an archive that had none
  // keeps having none.
  bool HoraExata = true;
  // The MS-DOS time and date to write as they are (an entry copied as
  // stored: a traditional header may be checked against that time); else
  // they come from Modificacao.
  bool DosGravado = false;
  uint16_t HoraDos = 0, DataDos = 0;
  bool TemDono = false;  // the Unix UID/GID field is written
  uint32_t Uid = 0, Gid = 0;
  uint32_t AtributosExternos = 0;
  uint32_t Crc = 0;
  uint64_t TamanhoOriginal = 0;
  uint64_t TamanhoGravado = 0;  // of the data as stored, encryption included
};

class TGravadorZip {
 public:
  // AArquivo: open for writing, empty. Not closed here. ACaminho names it in
  // the errors raised (a full disk).
  explicit TGravadorZip(int AArquivo, std::string ACaminho = {});
  TGravadorZip(const TGravadorZip&) = delete;
  TGravadorZip& operator=(const TGravadorZip&) = delete;

  // Writes the local header. The sizes and CRC given are those expected;
  // ZIP64 fields are reserved when a size expected does not fit 32 bits.
  void IniciarEntrada(const TCabecalhoZip& ACabecalho);
  void Escrever(const void* ADados, size_t ATamanho);
  // The entry's data is complete: its real CRC and sizes go where they
  // differ from those expected (the local header is rewritten), and into
  // the data descriptor when the entry has one.
  void TerminarEntrada(uint32_t ACrc, uint64_t ATamanhoOriginal, uint64_t ATamanhoGravado);
  // Takes back the entry begun last, before TerminarEntrada: the file is cut
  // back to where its local header began, as if it had never been started
  // (a file that changed while its data was written).
  void DescartarEntrada();
  // Central directory and end records; everything reaches the file.
  void Fechar();

 private:
  struct TRegistro {
    TCabecalhoZip Cabecalho;
    uint64_t Posicao = 0;         // of the local header
    bool Zip64Local = false;      // ZIP64 sizes in the local header
    uint16_t Hora = 0, Data = 0;  // the modification time, MS-DOS form
  };
  std::vector<char> FBuffer;
  uint64_t FPosicao = 0;  // bytes written so far, buffer included
  std::vector<TRegistro> FRegistros;
  int FArquivo;
  std::string FCaminho;

  [[noreturn]] void FalharSistema(int ACodigo) const;
  // All bytes at the file's position (APosicao < 0) or at APosicao.
  void GravarNoArquivo(const void* ADados, size_t ATamanho, int64_t APosicao);

  void Descarregar();
  void GravarEm(uint64_t APosicao, const std::string& ABytes);
  std::string CabecalhoLocal(const TRegistro& ARegistro) const;
};

}  // namespace velmarith
