/*
 * Creates a unique folder with mkdtemp under TMPDIR, or /tmp when TMPDIR is unset or empty, and
 * removes it recursively on destruction. The helpers read and write whole files in binary mode.
 * BytesAleatorios draws from mt19937, so a seed always gives the same string.
 */
#include "PastaTemporaria.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace velmarith::testes {

TPastaTemporaria::TPastaTemporaria() {
  const char* base = std::getenv("TMPDIR");
  std::string modelo =
      std::string(base != nullptr && *base ? base : "/tmp") + "/velmarith-teste-XXXXXX";
  // mkdtemp fills the six X's in place and creates the folder. The stored trailing "/" lets
  // operator/ join names by plain concatenation.
  if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FCaminho = modelo + "/";
}

TPastaTemporaria::~TPastaTemporaria() {
  std::error_code erro;
  // Owner permissions are added back to the top folder first so remove_all can enter it if a test
  // took them away; errors are only collected because a destructor must not throw.
  std::filesystem::permissions(FCaminho, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, erro);
  std::filesystem::remove_all(FCaminho, erro);
}

std::string LerBytes(const std::string& ACaminho) {
  std::ifstream arquivo(ACaminho, std::ios::binary);
  // A missing file leaves the stream failed and the range empty, which gives "".
  return {std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>()};
}

void GravarBytes(const std::string& ACaminho, const std::string& ABytes) {
  std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
  arquivo << ABytes;
  if (!arquivo) throw std::runtime_error("cannot write " + ACaminho);
}

std::string BytesAleatorios(size_t ATamanho, unsigned ASemente) {
  std::mt19937 gerador(ASemente);
  std::string s(ATamanho, '\0');
  // Each char keeps the low 8 bits of a 32-bit draw.
  for (auto& c : s) c = static_cast<char>(gerador());
  return s;
}

}  // namespace velmarith::testes
