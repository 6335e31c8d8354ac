#pragma once
// The profile-file (INI) layer shared by the manager and the service.
//
// On disk: Windows-1252 bytes, CRLF written, CRLF and LF read. In memory and
// through this interface: UTF-8. Section and key names are matched without
// regard to case; values are read back without surrounding blanks and
// without one pair of enclosing quotes. A missing file, section or key reads
// as the caller's default.
//
// A TIniFile object reads the file once when it is created (a snapshot) and
// answers every read from that snapshot, so a pass over many keys costs one
// read of the file. Every write is a read-modify-write of the current file
// on disk, serialised across processes by an advisory lock on the folder,
// written to a temporary file in the same folder, flushed and renamed over
// the old one: a crash leaves the file either as it was or as written. After
// a write the snapshot shows the file as written.
//
// Thread safety: one object belongs to one thread; separate objects on the
// same file may be used from separate threads and processes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarith {

class TIniConteudo;  // the parsed file

// The integer ReadInteger makes of a value already read: decimal with an
// optional sign, "0x", "0X" or "$" starting hexadecimal; empty or anything
// else gives APadrao.
int64_t LerInteiro(std::string_view texto, int64_t APadrao);

// One section of a TIniFile's snapshot, read without looking its name up
// again: what a pass over every section uses. Valid while its TIniFile lives
// and is not written.
class TSecaoIni {
 public:
  const std::string& Nome() const { return FNome; }
  std::string ReadString(const std::string& AChave, const std::string& APadrao) const;
  int64_t ReadInteger(const std::string& AChave, int64_t APadrao) const;

 private:
  friend class TIniFile;
  TSecaoIni(std::string ANome, const TIniConteudo* AConteudo, const void* ASecao)
      : FNome(std::move(ANome)), FConteudo(AConteudo), FSecao(ASecao) {}
  std::string FNome;
  const TIniConteudo* FConteudo;
  const void* FSecao;  // TIniConteudo::TSecao
};

class TIniFile {
 public:
  explicit TIniFile(std::string ACaminho);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return FCaminho; }

  std::string ReadString(const std::string& ASecao, const std::string& AChave,
                         const std::string& APadrao) const;
  // Decimal with an optional sign; "0x", "0X" or "$" starts hexadecimal.
  // Empty or anything else gives APadrao.
  int64_t ReadInteger(const std::string& ASecao, const std::string& AChave, int64_t APadrao) const;
  bool SectionExists(const std::string& ASecao) const;
  bool ValueExists(const std::string& ASecao, const std::string& AChave) const;

  // Names in file order; a name that stands twice is listed once (the first
  // place is the one read).
  std::vector<std::string> ReadSections() const;
  // Every section header as it is spelt, in file order: names that differ
  // only in case are all listed (they are read as the first one).
  std::vector<std::string> ReadSectionHeaders() const;
  // The same sections, ready to be read.
  std::vector<TSecaoIni> Secoes() const;
  std::vector<std::string> ReadSection(const std::string& ASecao) const;  // key names
  // Sections whose names begin with ASecao and "\" (without regard to case),
  // in file order.
  std::vector<std::string> ReadSubSections(const std::string& ASecao) const;

  // Writes one key: replaced in place, else appended at the end of its
  // section, else in a new section appended at the end of the file.
  // Raises "Unable to write to %s" with the full path when refused.
  void WriteString(const std::string& ASecao, const std::string& AChave, const std::string& AValor);
  void WriteInteger(const std::string& ASecao, const std::string& AChave, int64_t AValor);
  // Several keys of one section in one atomic write, in the given order.
  void WriteStrings(const std::string& ASecao,
                    const std::vector<std::pair<std::string, std::string>>& AValores);
  void EraseSection(const std::string& ASecao);
  // Several sections erased in one atomic write.
  void EraseSections(const std::vector<std::string>& ASecoes);

  // Reads the file again from disk.
  void Recarregar();

  // A value as it goes into the file (UTF-8 still): one that a reader would
  // get back changed (blanks at its ends, enclosing quotes) is quoted once
  // more.
  static std::string ValorGravado(const std::string& AValor);

 private:
  template <typename Alteracao>
  void Alterar(Alteracao&& AAlteracao);

  std::string FCaminho;
  std::unique_ptr<TIniConteudo> FConteudo;
};

// Folder of the three INI files, ending with "/": the directory of the
// running executable, or the data folder fixed when the programs were built
// to be installed as a system package (VELMARITH_PASTA_DADOS), where both
// programs lie in a shared program folder and their files belong elsewhere.
std::string PastaArquivosConfiguracao();

// Full path of a file in the folder of the INI files.
std::string CaminhoArquivoConfiguracao(const std::string& ANomeArquivo);

inline constexpr const char* ARQUIVO_TAREFAS = "tarefas.ini";
inline constexpr const char* ARQUIVO_CONFIG = "config.ini";
inline constexpr const char* ARQUIVO_HISTORICO = "history.ini";

}  // namespace velmarith
