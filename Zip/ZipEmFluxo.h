#pragma once
// An archive of one file entry whose bytes come as they are produced (a
// database dump while it is being written). The bytes are gathered into
// pieces; each full piece is deflated on its own by one of the workers (one
// per core) at once, and the pieces are joined in order into the entry's
// one Deflate stream (DeflateEncadeado), encrypted and written as they come
// back. Nothing waits for the producer to finish, and memory stays at a few
// pieces per worker whatever the size: the producer waits when that many
// are out.
//
// The entry's sizes are not known when its header is written: its local
// header takes ZIP64 sizes (rewritten with the real ones at the end), and
// under the traditional scheme a data descriptor follows the data (the
// password check byte is the time's). The archive is written under a
// temporary name beside its path and renamed over it by Fechar: nothing
// reaches the path before it is whole.
//
// One producer thread calls Acrescentar and Fechar; both raise the error
// that stopped the archive (EvmErro, or ErroSistema for a full disk).

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "Zip/CriptografiaZip.h"

namespace velmarith {

class TZipEmFluxo {
 public:
  // AArquivoZip: the archive's path (replaced by Fechar). ANomeEntrada: the
  // entry's name (UTF-8, "/" separated); AModificacao and APermissoes: its
  // time and permission bits. ASenha empty: not encrypted.
  TZipEmFluxo(std::string AArquivoZip, const std::string& ANomeEntrada, const TSenhaZip& ASenha,
              time_t AModificacao, uint32_t APermissoes);
  ~TZipEmFluxo();  // without Fechar: the workers stop, the temporary file goes
  TZipEmFluxo(const TZipEmFluxo&) = delete;
  TZipEmFluxo& operator=(const TZipEmFluxo&) = delete;

  // The entry's next ATamanho bytes (any size; copied).
  void Acrescentar(const char* ADados, size_t ATamanho);
  // The entry and the archive complete, flushed and renamed into place.
  void Fechar();
  // The entry's bytes so far.
  uint64_t Tamanho() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace velmarith
