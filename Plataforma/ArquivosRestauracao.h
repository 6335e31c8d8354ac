#pragma once
// Platform layer of restores: files written as new (never through a link
// and never over an existing file), links, a private scratch folder, and
// renames that never replace.

#include <cstdint>
#include <ctime>
#include <string>

#include "Plataforma/ArquivoLeitura.h"

namespace velmarith::plataforma {

// A new file being written. The destructor of a file not closed removes it.
class TArquivoNovo {
 public:
  // AModo: permission bits (0: 0600). Raises EOSError when ACaminho exists
  // or is refused.
  TArquivoNovo(const std::string& ACaminho, unsigned AModo);
  ~TArquivoNovo();
  TArquivoNovo(const TArquivoNovo&) = delete;
  TArquivoNovo& operator=(const TArquivoNovo&) = delete;

  void Escrever(const char* ADados, size_t ATamanho);
  // AModificado 0 leaves the time of writing.
  void Fechar(std::time_t AModificado);

 private:
  std::string FCaminho;
  int FDescritor;
};

// A new symbolic link ACaminho pointing at AAlvo.
void CriarLink(const std::string& AAlvo, const std::string& ACaminho);

// A new folder, mode 0700, named APrefixo followed by random characters, in
// APai. Returns its path.
std::string CriarPastaUnica(const std::string& APai, const std::string& APrefixo);

// Renames in one step; raises EOSError (EEXIST) when ADestino exists, even
// an empty folder.
void RenomearSemSubstituirPasta(const std::string& AOrigem, const std::string& ADestino);

// Mode bits of a file (permissions only).
unsigned ModoArquivo(const std::string& ACaminho);

}  // namespace velmarith::plataforma
