#pragma once
// The one ZIP reader of the system: the verification after a backup and the
// restore both read archives through it, so they can never disagree about
// the same archive. It reads what the archive writer writes and what other
// tools write (Info-ZIP, 7-Zip, libzip): stored and deflated entries, ZIP64
// records, traditional PKWARE and WinZip AES (AE-1, AE-2) encryption.
//
// Of the extra fields, it reads ZIP64 sizes and offsets, WinZip's AES field,
// the extended timestamp (modification time) and the Unix UID/GID field; a
// timestamp or owner field that is cut short or malformed is passed over.
//
// An archive is untrusted input. The central directory is checked before
// any entry is handed out: records inside the file, entries whose data lies
// before the central directory, sizes that fit. An entry's data is checked
// as it is read: never more bytes than its size says, its CRC (and AES
// authentication code) compared at its end; a fault raises EvmErro naming
// the entry.
//
// The password is the text the task stores (UTF-8). AES entries are keyed
// with its UTF-8 bytes, as every AES reader does. Traditional entries are
// tried with its UTF-8 bytes (what this system and Linux tools write) and
// then with its Windows-1252 bytes (what archives of earlier versions carry).
//
// Threads: after construction the reader is read-only; several threads may
// open and read entries at once, each with its own TLeitura.

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Zip/GravadorZip.h"

namespace velmarith {

namespace plataforma {
class TArquivoLeitura;
}
class TChavesAesZip;
class TCifraAesZip;
class TCifraTradicionalZip;

struct TEntradaZip {
  uint64_t Indice = 0;
  std::string Nome;             // UTF-8 as stored, "/" separated; a folder ends with "/"
  uint64_t Tamanho = 0;         // of the data once read
  uint64_t TamanhoGravado = 0;  // of the data as stored, encryption included
  uint32_t Crc = 0;
  uint16_t Metodo = 0;  // of the data itself: 0 stored, 8 deflated
  TCifraEntrada Cifra = TCifraEntrada::Nenhuma;
  bool Descritor = false;  // written ahead of its CRC (a data descriptor follows)
  uint16_t HoraDos = 0;    // MS-DOS time, what a traditional header may repeat
  uint16_t DataDos = 0;
  // The exact time of the extended timestamp field when it has one (then
  // HoraExata), else the MS-DOS time read in the local time zone.
  std::time_t Modificado = 0;
  bool HoraExata = false;
  bool TemDono = false;  // the Unix UID/GID field was there
  uint32_t Uid = 0, Gid = 0;
  unsigned Modo = 0;               // Unix permission and type bits when recorded, else 0
  uint32_t AtributosExternos = 0;  // as recorded
  uint64_t PosicaoLocal = 0;       // of the local header
  bool Diretorio() const { return !Nome.empty() && Nome.back() == '/'; }
  bool Link() const;
};

class TLeitorZip {
 public:
  // Reads the central directory. Raises EvmErro when the file cannot be
  // read or is not a sound ZIP archive.
  TLeitorZip(const std::string& AArquivo, const std::string& ASenha);
  ~TLeitorZip();
  TLeitorZip(const TLeitorZip&) = delete;
  TLeitorZip& operator=(const TLeitorZip&) = delete;

  const std::vector<TEntradaZip>& Entradas() const { return FEntradas; }
  const std::string& Arquivo() const { return FArquivo; }

  // Keys an AES writer derived for this password (optional; not owned): a
  // salt found there is not derived again.
  void UsarChaves(const TChavesAesZip* AChaves) { FChaves = AChaves; }

  // One entry open for reading, decrypted and inflated.
  class TLeitura {
   public:
    ~TLeitura();
    TLeitura(TLeitura&&) noexcept;
    TLeitura(const TLeitura&) = delete;
    TLeitura& operator=(const TLeitura&) = delete;
    TLeitura& operator=(TLeitura&&) = delete;
    // Bytes read into ABuffer, 0 at the end. Raises EvmErro on a damaged
    // entry; its size, CRC and authentication code are checked at its end,
    // before 0 is returned.
    size_t Ler(char* ABuffer, size_t ATamanho);

   private:
    friend class TLeitorZip;
    struct TEstado;
    explicit TLeitura(std::unique_ptr<TEstado> AEstado);
    std::unique_ptr<TEstado> FEstado;
  };
  // A wrong or missing password raises here.
  TLeitura Abrir(const TEntradaZip& AEntrada) const;

  // An entry's data as stored (still encrypted and compressed): where it
  // starts in the file, after the local header. Raises on a local header
  // that does not match the central directory.
  uint64_t InicioDados(const TEntradaZip& AEntrada) const;
  // Reads exactly ATamanho stored bytes at APosicao; raises when the file
  // ends sooner.
  void LerGravado(const TEntradaZip& AEntrada, uint64_t APosicao, void* ADestino,
                  size_t ATamanho) const;

  // A traditional entry's cipher, ready for its data, once the 12-byte
  // header at the start of its stored data took the password; raises "Senha
  // do arquivo ZIP incorreta" otherwise.
  TCifraTradicionalZip AbrirTradicional(const TEntradaZip& AEntrada,
                                        const unsigned char* ACabecalho) const;
  // An AES entry's cipher from the salt and verifier at the start of its
  // stored data; raises "Senha do arquivo ZIP incorreta" on a wrong password.
  std::unique_ptr<TCifraAesZip> AbrirAes(const unsigned char* ACabecalho) const;

  // True when the file starts as a ZIP archive does.
  static bool EhZip(const std::string& AArquivo);

 private:
  std::string FArquivo;
  std::string FSenha;                            // UTF-8
  std::vector<std::string> FSenhasTradicionais;  // the byte forms tried, in order
  std::unique_ptr<plataforma::TArquivoLeitura> FLeitura;
  const TChavesAesZip* FChaves = nullptr;
  std::vector<TEntradaZip> FEntradas;
  uint64_t FInicioCentral = 0;  // where entries' data must end

  void LerDiretorioCentral();
  [[noreturn]] void Falhar(const std::string& ATexto) const;
  [[noreturn]] void FalharEntrada(const TEntradaZip& AEntrada, const std::string& ATexto) const;
};

}  // namespace velmarith
