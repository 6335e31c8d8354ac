#include "IniFile.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <unordered_set>

#include "Erros.h"
#include "IniConteudo.h"
#include "Plataforma/Arquivos.h"
#include "Windows1252.h"

namespace velmarith {
namespace {

std::string Ler(const std::string& ACaminho) {
  std::string bytes;
  plataforma::LerArquivo(ACaminho, bytes);
  return bytes;
}

// A line break or a NUL inside a value would cut the file's structure.
void ValidarTexto(const std::string& ACaminho, std::string_view ATexto) {
  if (ATexto.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw EvmErro("Unable to write to " + ACaminho +
                  ": o valor contém quebra de linha ou caractere nulo");
  }
}

std::string CaminhoAbsoluto(std::string ACaminho) {
  std::error_code erro;
  auto absoluto = std::filesystem::absolute(ACaminho, erro);
  return erro ? ACaminho : absoluto.lexically_normal().string();
}

}  // namespace

TIniFile::TIniFile(std::string ACaminho)
    : FCaminho(CaminhoAbsoluto(std::move(ACaminho))),
      FConteudo(std::make_unique<TIniConteudo>(Ler(FCaminho))) {}

TIniFile::~TIniFile() = default;

void TIniFile::Recarregar() { FConteudo = std::make_unique<TIniConteudo>(Ler(FCaminho)); }

std::string TIniFile::ReadString(const std::string& ASecao, const std::string& AChave,
                                 const std::string& APadrao) const {
  const std::string secao = Utf8ParaWindows1252(ASecao);
  const auto* entrada = FConteudo->Entrada(secao, Utf8ParaWindows1252(AChave));
  if (entrada == nullptr) return APadrao;
  const std::string_view linha = *FConteudo->Linha(*entrada);
  return Windows1252ParaUtf8(TIniConteudo::LimparValor(linha.substr(entrada->InicioValor)));
}

int64_t TIniFile::ReadInteger(const std::string& ASecao, const std::string& AChave,
                              int64_t APadrao) const {
  std::string_view texto;
  const std::string valor = ReadString(ASecao, AChave, "");
  texto = valor;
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
  if (erro != std::errc() || fim != texto.data() + texto.size()) return APadrao;
  return negativo ? -numero : numero;
}

bool TIniFile::SectionExists(const std::string& ASecao) const {
  return FConteudo->Secao(Utf8ParaWindows1252(ASecao)) != nullptr;
}

bool TIniFile::ValueExists(const std::string& ASecao, const std::string& AChave) const {
  return FConteudo->Entrada(Utf8ParaWindows1252(ASecao), Utf8ParaWindows1252(AChave)) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> nomes;
  std::unordered_set<std::string> vistos;
  for (const auto& secao : FConteudo->Secoes()) {
    if (vistos.insert(TIniConteudo::Dobrar(secao.Nome)).second) {
      nomes.push_back(Windows1252ParaUtf8(secao.Nome));
    }
  }
  return nomes;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& ASecao) const {
  std::vector<std::string> chaves;
  const auto* secao = FConteudo->Secao(Utf8ParaWindows1252(ASecao));
  if (secao == nullptr) return chaves;
  for (const auto& entrada : secao->Entradas) {
    const std::string& linha = *FConteudo->Linha(entrada);
    std::string_view chave(linha.data(), entrada.InicioValor - 1);
    while (!chave.empty() && (chave.front() == ' ' || chave.front() == '\t')) chave.remove_prefix(1);
    while (!chave.empty() && (chave.back() == ' ' || chave.back() == '\t')) chave.remove_suffix(1);
    chaves.push_back(Windows1252ParaUtf8(chave));
  }
  return chaves;
}

std::vector<std::string> TIniFile::ReadSubSections(const std::string& ASecao) const {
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
    plataforma::TBloqueioArquivo bloqueio(FCaminho);
    std::string bytes;
    plataforma::LerArquivo(FCaminho, bytes);
    auto conteudo = std::make_unique<TIniConteudo>(bytes);
    AAlteracao(*conteudo);
    plataforma::GravarArquivoAtomico(FCaminho, conteudo->Serializar());
    FConteudo = std::move(conteudo);
  } catch (const EOSError&) {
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
  ValidarTexto(FCaminho, ASecao);
  for (const auto& [chave, valor] : AValores) {
    ValidarTexto(FCaminho, chave);
    ValidarTexto(FCaminho, valor);
  }
  const std::string secao = Utf8ParaWindows1252(ASecao);
  Alterar([&](TIniConteudo& AConteudo) {
    for (const auto& [chave, valor] : AValores) {
      AConteudo.DefinirValor(secao, Utf8ParaWindows1252(chave), Utf8ParaWindows1252(valor));
    }
  });
}

void TIniFile::EraseSection(const std::string& ASecao) { EraseSections({ASecao}); }

void TIniFile::EraseSections(const std::vector<std::string>& ASecoes) {
  Alterar([&](TIniConteudo& AConteudo) {
    for (const auto& secao : ASecoes) AConteudo.ApagarSecao(Utf8ParaWindows1252(secao));
  });
}

std::string CaminhoArquivoConfiguracao(const std::string& ANomeArquivo) {
  return plataforma::DiretorioExecutavel() + ANomeArquivo;
}

}  // namespace velmarith
