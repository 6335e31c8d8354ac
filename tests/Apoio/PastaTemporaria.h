#pragma once
// A folder of the test's own under the temporary directory, removed with
// everything in it when the object goes.

#include <string>

namespace velmarith::testes {

class TPastaTemporaria {
 public:
  TPastaTemporaria();
  ~TPastaTemporaria();
  TPastaTemporaria(const TPastaTemporaria&) = delete;
  TPastaTemporaria& operator=(const TPastaTemporaria&) = delete;

  const std::string& Caminho() const { return FCaminho; }  // ends with "/"
  std::string operator/(const std::string& ANome) const { return FCaminho + ANome; }

 private:
  std::string FCaminho;
};

// Whole file as bytes ("" when missing) and writing bytes as they stand.
std::string LerBytes(const std::string& ACaminho);
void GravarBytes(const std::string& ACaminho, const std::string& ABytes);

// ATamanho bytes that do not compress, the same for the same seed.
std::string BytesAleatorios(size_t ATamanho, unsigned ASemente = 7);

}  // namespace velmarith::testes
