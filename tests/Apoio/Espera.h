#pragma once
// Waits of the tests on a condition, never on a duration, and the count of
// what a folder holds after a run.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace velmarith::testes {

// Looks at APronto every millisecond until it holds or ALimite passes;
// false when it never held.
bool AguardarCondicao(const std::function<bool()>& APronto,
                      std::chrono::milliseconds ALimite = std::chrono::seconds(20));

// Regular files anywhere below APasta (0 when it does not exist).
size_t ArquivosAbaixo(const std::string& APasta);

}  // namespace velmarith::testes
