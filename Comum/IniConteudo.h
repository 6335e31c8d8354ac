#pragma once
// The parsed form of one INI file: its lines as Windows-1252 bytes, and an
// index of sections and keys by their case-folded names. Internal to the INI
// layer.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmarith {

class TIniConteudo {
public:
  struct TEntrada {
    std::string ChaveDobrada;
    size_t Linha;
    size_t InicioValor;  // offset just past the "="
  };
  struct TSecao {
    std::string Nome;  // as in the file
    size_t LinhaCabecalho;
    size_t UltimaLinhaOcupada;  // last non-blank line of the section
    std::vector<TEntrada> Entradas;
  };

  explicit TIniConteudo(std::string_view ABytes = {});

  // Bytes as written to disk: every line ended by CR LF.
  std::string Serializar() const;

  // Raw value bytes (untrimmed); nullptr when the section or key is missing.
  const std::string* Linha(const TEntrada& AEntrada) const { return &FLinhas[AEntrada.Linha]; }
  const TSecao* Secao(std::string_view ANome) const;
  const TEntrada* Entrada(std::string_view ASecao, std::string_view AChave) const;
  const std::vector<TSecao>& Secoes() const { return FSecoes; }

  // Changes; the index is rebuilt after each.
  void DefinirValor(std::string_view ASecao, std::string_view AChave, std::string_view AValor);
  void ApagarSecao(std::string_view ASecao);

  // Case folding of names: ASCII and the Windows-1252 letters.
  static std::string Dobrar(std::string_view ANome);
  // Value as a reader sees it: without surrounding blanks and without one
  // pair of enclosing quotes.
  static std::string_view LimparValor(std::string_view AValor);

private:
  void Indexar();

  std::vector<std::string> FLinhas;
  std::vector<TSecao> FSecoes;
  std::unordered_map<std::string, size_t> FIndice;  // folded name -> first section
};

}  // namespace velmarith
