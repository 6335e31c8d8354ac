#pragma once
// Where the job builds an archive before it is placed in the destination.
// Used on the file job's thread.

#include <functional>
#include <string>

namespace velmarith {

// Where the archive is built: a folder of the service's own under the
// temporary directory. A "Velmarith" there that another user made, or that
// others may write to, is never used: a fresh private folder for this run
// instead, told once to AAviso (the system log) and removed at the end.
class TPastaPreparo {
 public:
  explicit TPastaPreparo(const std::function<void(const std::string&)>& AAviso);
  ~TPastaPreparo();
  TPastaPreparo(const TPastaPreparo&) = delete;
  TPastaPreparo& operator=(const TPastaPreparo&) = delete;
  const std::string& Caminho() const { return FCaminho; }

 private:
  std::string FCaminho;
  bool FAlternativa = false;
};

// The archive being built in the staging folder, removed when the run
// leaves it there (it failed, or it was copied to another volume): a failed
// run leaves no copy of the sources behind, in the clear or not.
class TArquivoPreparado {
 public:
  explicit TArquivoPreparado(std::string ACaminho) : FCaminho(std::move(ACaminho)) {}
  ~TArquivoPreparado();
  TArquivoPreparado(const TArquivoPreparado&) = delete;
  TArquivoPreparado& operator=(const TArquivoPreparado&) = delete;
  const std::string& Caminho() const { return FCaminho; }

 private:
  std::string FCaminho;
};

}  // namespace velmarith
