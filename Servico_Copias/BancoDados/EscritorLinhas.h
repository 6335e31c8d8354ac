#pragma once
// A text file written line by line, each line ended by CR LF, through a
// fixed buffer: memory stays the same whatever the file's size. A failed
// write (a full disk) raises the system's error at once. The bytes may also
// go, as they are written, to a second consumer (the dump's archive being
// made meanwhile).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace velmarith {

class TEscritorLinhas {
 public:
  // Creates the file, replacing one of that name. AEspelho, when given,
  // receives every byte written too, in order, on the writing thread; what
  // it raises stops the writing.
  explicit TEscritorLinhas(const std::string& ACaminho,
                           std::function<void(const char*, size_t)> AEspelho = {});
  ~TEscritorLinhas();  // closes without raising; Fechar reports
  TEscritorLinhas(const TEscritorLinhas&) = delete;
  TEscritorLinhas& operator=(const TEscritorLinhas&) = delete;

  // Writes ALinha and CR LF.
  void EscreverLinha(std::string_view ALinha);
  // Writes the buffer out and closes the file.
  void Fechar();
  // Bytes written so far (buffered ones included).
  uint64_t Escritos() const { return FEscritos; }

 private:
  void Gravar(const char* ADados, size_t ATamanho);

  std::FILE* FArquivo;
  std::function<void(const char*, size_t)> FEspelho;
  uint64_t FEscritos = 0;
};

}  // namespace velmarith
