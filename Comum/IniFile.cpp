/*
 * Implements the INI layer over TIniConteudo. Names and values arrive in UTF-8, are converted to
 * Windows-1252 only when they hold non-ASCII bytes, and are looked up in the snapshot held in
 * FConteudo, so reads never touch the disk. Each write goes through Alterar, which locks the file,
 * parses its current bytes, asks TIniConteudo for the changed bytes, writes them atomically and
 * keeps them as the new snapshot. TSecaoIni objects point into that snapshot, so any write or
 * Recarregar replaces what they point at.
 */
#include "Comum/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

#include "Comum/IniConteudo.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

std::string Ler(const std::string& ACaminho) {
  std::string bytes;
  plataforma::LerArquivo(ACaminho, bytes);
  return bytes;
}

// A line break or a NUL inside a value would cut the file's structure.
void ValidarTexto(const std::string& ACaminho, std::string_view ATexto) {
  // The view is built with an explicit length of 3 so the NUL is part of the set; a plain "\r\n\0"
  // literal would end at the NUL and leave it unchecked.
  if (ATexto.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw EvmErro("Unable to write to " + ACaminho +
                  ": o valor contém quebra de linha ou caractere nulo");
  }
}

// A name as the file holds it: ASCII names (all the system's own) are used
// as they stand, without a copy.
std::string_view NoArquivo(std::string_view ATexto, std::string& AArmazenamento) {
  // Bytes below 0x80 are the same in UTF-8 and Windows-1252, so a conversion is needed only when a
  // byte is 0x80 or above. The returned view may point into AArmazenamento, which is why every
  // caller keeps a local string alive during the lookup.
  for (const char c : ATexto) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      AArmazenamento = Utf8ParaWindows1252(ATexto);
      return AArmazenamento;
    }
  }
  return ATexto;
}

std::string CaminhoAbsoluto(std::string ACaminho) {
  std::error_code erro;
  auto absoluto = std::filesystem::absolute(ACaminho, erro);
  return erro ? ACaminho : absoluto.lexically_normal().string();
}

}  // namespace

// FConteudo's initialiser reads FCaminho; this works because FCaminho is declared before FConteudo
// in the class and so is set first.
TIniFile::TIniFile(std::string ACaminho)
    : FCaminho(CaminhoAbsoluto(std::move(ACaminho))),
      FConteudo(std::make_unique<TIniConteudo>(Ler(FCaminho))) {}

TIniFile::~TIniFile() = default;

void TIniFile::Recarregar() { FConteudo = std::make_unique<TIniConteudo>(Ler(FCaminho)); }

std::string TIniFile::ReadString(const std::string& ASecao, const std::string& AChave,
                                 const std::string& APadrao) const {
  std::string secao, chave;
  const auto* entrada = FConteudo->Entrada(NoArquivo(ASecao, secao), NoArquivo(AChave, chave));
  if (entrada == nullptr) return APadrao;
  return Windows1252ParaUtf8(TIniConteudo::LimparValor(entrada->Valor));
}

// Decimal with an optional sign; "0x", "0X" or "$" starts hexadecimal.
int64_t LerInteiro(std::string_view texto, int64_t APadrao) {
  // For "-0x1A", negativo is set and "0x" dropped, so from_chars parses "1A" in base 16 to 26 and
  // the result is -26. The prefixes are stripped by hand because from_chars accepts none of them.
  bool negativo = false;
  if (!texto.empty() && (texto.front() == '-' || texto.front() == '+')) {
    negativo = texto.front() == '-';
    texto.remove_prefix(1);
  }
  int base = 10;
  if (texto.starts_with("0x") || texto.starts_with("0X")) {
    base = 16;
    texto.remove_prefix(2);
  } else if (texto.starts_with("$")) {
    base = 16;
    texto.remove_prefix(1);
  }
  if (texto.empty()) return APadrao;
  int64_t numero = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), numero, base);
  // A value too large for int64_t (result_out_of_range), or one with trailing text such as "12
  // kb", gives APadrao rather than a partial number.
  if (erro != std::errc() || fim != texto.data() + texto.size()) return APadrao;
  return negativo ? -numero : numero;
}

namespace {

const TIniConteudo::TEntrada* EntradaDaSecao(const TIniConteudo& AConteudo,
                                             const TIniConteudo::TSecao& ASecao,
                                             std::string_view AChave) {
  for (const auto& entrada : AConteudo.Entradas(ASecao)) {
    if (TIniConteudo::IguaisSemCaixa(entrada.Chave, AChave)) return &entrada;
  }
  return nullptr;
}

}  // namespace

int64_t TIniFile::ReadInteger(const std::string& ASecao, const std::string& AChave,
                              int64_t APadrao) const {
  // An absent key reads as "", which LerInteiro turns into APadrao, so a missing key and an empty
  // value behave the same.
  return LerInteiro(ReadString(ASecao, AChave, ""), APadrao);
}

std::string TSecaoIni::ReadString(const std::string& AChave, const std::string& APadrao) const {
  std::string chave;
  const auto* entrada = EntradaDaSecao(
      *FConteudo, *static_cast<const TIniConteudo::TSecao*>(FSecao), NoArquivo(AChave, chave));
  if (entrada == nullptr) return APadrao;
  return Windows1252ParaUtf8(TIniConteudo::LimparValor(entrada->Valor));
}

int64_t TSecaoIni::ReadInteger(const std::string& AChave, int64_t APadrao) const {
  return LerInteiro(ReadString(AChave, ""), APadrao);
}

std::vector<TSecaoIni> TIniFile::Secoes() const {
  std::vector<TSecaoIni> secoes;
  secoes.reserve(FConteudo->Secoes().size());
  for (const auto& secao : FConteudo->Secoes()) {
    if (secao.Primeira) {
      secoes.push_back(TSecaoIni(Windows1252ParaUtf8(secao.Nome), FConteudo.get(), &secao));
    }
  }
  return secoes;
}

bool TIniFile::SectionExists(const std::string& ASecao) const {
  std::string secao;
  return FConteudo->Secao(NoArquivo(ASecao, secao)) != nullptr;
}

bool TIniFile::ValueExists(const std::string& ASecao, const std::string& AChave) const {
  std::string secao, chave;
  return FConteudo->Entrada(NoArquivo(ASecao, secao), NoArquivo(AChave, chave)) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> nomes;
  nomes.reserve(FConteudo->Secoes().size());
  for (const auto& secao : FConteudo->Secoes()) {
    // A name that stands again later is listed at its first place only.
    if (secao.Primeira) nomes.push_back(Windows1252ParaUtf8(secao.Nome));
  }
  return nomes;
}

std::vector<std::string> TIniFile::ReadSectionHeaders() const {
  std::vector<std::string> nomes;
  for (const auto& secao : FConteudo->Secoes()) {
    // Names are compared after conversion and with case. Headers [Tarefa], [TAREFA] and a second
    // [Tarefa] therefore give "Tarefa" and "TAREFA".
    std::string nome = Windows1252ParaUtf8(secao.Nome);
    if (std::find(nomes.begin(), nomes.end(), nome) == nomes.end())
      nomes.push_back(std::move(nome));
  }
  return nomes;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& ASecao) const {
  std::vector<std::string> chaves;
  std::string nome;
  const auto* secao = FConteudo->Secao(NoArquivo(ASecao, nome));
  if (secao == nullptr) return chaves;
  for (const auto& entrada : FConteudo->Entradas(*secao))
    chaves.push_back(Windows1252ParaUtf8(entrada.Chave));
  return chaves;
}

std::vector<std::string> TIniFile::ReadSubSections(const std::string& ASecao) const {
  // Both sides are converted and folded by the same Dobrar, so "Tarefas" matches "TAREFAS\x". The
  // trailing "\" keeps "Tarefas2" out.
  const std::string prefixo = TIniConteudo::Dobrar(Utf8ParaWindows1252(ASecao)) + "\\";
  std::vector<std::string> nomes;
  for (const auto& nome : ReadSections()) {
    if (TIniConteudo::Dobrar(Utf8ParaWindows1252(nome)).starts_with(prefixo)) nomes.push_back(nome);
  }
  return nomes;
}

template <typename Alteracao>
void TIniFile::Alterar(Alteracao&& AAlteracao) {
  try {
    // The lock is taken before the read, so writers holding the same lock cannot change the file
    // between this read and the write. It is released when the scope ends, on return or throw.
    plataforma::TBloqueioArquivo bloqueio(FCaminho);
    // The snapshot is replaced by the file as written: it goes first, so a
    // large file is held at most twice (parsed as it was, and as it becomes).
    FConteudo.reset();
    std::string bytes;
    plataforma::LerArquivo(FCaminho, bytes);
    auto atual = std::make_unique<TIniConteudo>(std::move(bytes));
    // The change is computed from the file as it is now, not from the old snapshot, so keys
    // written by others since the snapshot are kept.
    std::string novo = AAlteracao(*atual);
    try {
      plataforma::GravarArquivoAtomico(FCaminho, novo);
    } catch (...) {
      // On a failed write, the snapshot becomes the file just read, which is what remains on disk,
      // rather than the older snapshot.
      FConteudo = std::move(atual);  // the file stays as it was
      throw;
    }
    atual.reset();
    FConteudo = std::make_unique<TIniConteudo>(std::move(novo));
  } catch (const EOSError&) {
    // FConteudo can be null here if the error came before it was set again. An empty snapshot then
    // takes its place, so later reads return defaults instead of dereferencing null.
    if (!FConteudo) FConteudo = std::make_unique<TIniConteudo>();
    throw EvmErro("Unable to write to " + FCaminho);
  }
}

void TIniFile::WriteString(const std::string& ASecao, const std::string& AChave,
                           const std::string& AValor) {
  WriteStrings(ASecao, {{AChave, AValor}});
}

void TIniFile::WriteInteger(const std::string& ASecao, const std::string& AChave, int64_t AValor) {
  WriteString(ASecao, AChave, std::to_string(AValor));
}

void TIniFile::WriteStrings(const std::string& ASecao,
                            const std::vector<std::pair<std::string, std::string>>& AValores) {
  // Every name and value is checked before Alterar, so a bad one is refused before the file is
  // locked or read, and no part of the batch is written.
  ValidarTexto(FCaminho, ASecao);
  std::vector<std::pair<std::string, std::string>> valores;
  valores.reserve(AValores.size());
  for (const auto& [chave, valor] : AValores) {
    ValidarTexto(FCaminho, chave);
    ValidarTexto(FCaminho, valor);
    valores.emplace_back(Utf8ParaWindows1252(chave), Utf8ParaWindows1252(ValorGravado(valor)));
  }
  const std::string secao = Utf8ParaWindows1252(ASecao);
  Alterar([&](const TIniConteudo& AConteudo) { return AConteudo.ComValores(secao, valores); });
}

void TIniFile::EraseSection(const std::string& ASecao) { EraseSections({ASecao}); }

void TIniFile::EraseSections(const std::vector<std::string>& ASecoes) {
  std::vector<std::string> secoes;
  secoes.reserve(ASecoes.size());
  for (const auto& secao : ASecoes) secoes.push_back(Utf8ParaWindows1252(secao));
  Alterar([&](const TIniConteudo& AConteudo) { return AConteudo.SemSecoes(secoes); });
}

// A value a reader would get back changed (blanks at its ends, or a pair of
// enclosing quotes it would strip) is written inside one more pair of double
// quotes, which every reader strips again.
std::string TIniFile::ValorGravado(const std::string& AValor) {
  // A value whose cleaned form keeps its full length is written as it is. " a " cleans to "a" (1
  // of 3 bytes), so it is written as "\" a \"". An empty value is returned at once.
  if (AValor.empty() || TIniConteudo::LimparValor(AValor).size() == AValor.size()) return AValor;
  return '"' + AValor + '"';
}

std::string CaminhoArquivoConfiguracao(const std::string& ANomeArquivo) {
  return PastaArquivosConfiguracao() + ANomeArquivo;
}

}  // namespace velmarith
