#pragma once
// The SQL text of a database backup as a stream: a plain .sql file, or the
// dump inside a ZIP archive of ours (read with the archive's password, never
// unpacked to disk).

#include <cstdint>
#include <memory>
#include <string>

namespace velmarith {

class TLeitorDump {
 public:
  // A ZIP archive is known by its first bytes, not its name. Its dump is its
  // only entry ending in ".sql" (or its only entry). Raises when the file
  // cannot be read, or the password is wrong.
  TLeitorDump(const std::string& AArquivo, const std::string& ASenhaZip);
  ~TLeitorDump();
  TLeitorDump(const TLeitorDump&) = delete;
  TLeitorDump& operator=(const TLeitorDump&) = delete;

  // Bytes read into ABuffer, 0 at the end.
  size_t Ler(char* ABuffer, size_t ATamanho);
  // Size of the SQL text.
  uint64_t Total() const { return FTotal; }

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  uint64_t FTotal = 0;
};

}  // namespace velmarith
