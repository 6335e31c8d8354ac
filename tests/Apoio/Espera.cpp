/*
 * Polls a condition against a steady-clock deadline, and counts regular files below a folder. A
 * timeout gives false rather than an error, and a missing folder counts as 0.
 */
#include "Espera.h"

#include <filesystem>
#include <thread>

namespace velmarith::testes {

bool AguardarCondicao(const std::function<bool()>& APronto, std::chrono::milliseconds ALimite) {
  const auto limite = std::chrono::steady_clock::now() + ALimite;
  while (!APronto()) {
    // The deadline is checked only after APronto fails, so a condition that already holds returns
    // true even with a zero limit.
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

size_t ArquivosAbaixo(const std::string& APasta) {
  namespace fs = std::filesystem;
  size_t n = 0;
  std::error_code erro;
  // The error_code forms end the walk at the first failure with the count so far, instead of
  // throwing.
  for (fs::recursive_directory_iterator it(APasta, erro), fim; !erro && it != fim;
       it.increment(erro))
    n += it->is_regular_file(erro) ? 1 : 0;
  return n;
}

}  // namespace velmarith::testes
