#pragma once
// Paths collected by the file layer: one path, and an owning ordered list of
// them. Paths are kept exactly as given, neither normalised nor validated.

#include <memory>
#include <string>
#include <vector>

namespace velmarith {

class TArquive {
 public:
  explicit TArquive(std::string APath = {}) : FPath(std::move(APath)) {}
  const std::string& Path() const { return FPath; }
  void SetPath(const std::string& APath) { FPath = APath; }

 private:
  std::string FPath;
};

// Owns its elements; they keep the order in which they were added, and the
// same path may stand more than once.
class TArquiveList {
 public:
  using TItens = std::vector<std::unique_ptr<TArquive>>;

  TItens& Items() { return FItems; }
  const TItens& Items() const { return FItems; }
  TArquive& Adicionar(const std::string& APath) {
    return *FItems.emplace_back(std::make_unique<TArquive>(APath));
  }

 private:
  TItens FItems;
};

}  // namespace velmarith
