#pragma once
// The parsed form of one INI file: the file's Windows-1252 bytes in one
// buffer, its lines as views into it, and an index of sections and keys that
// compares names without regard to case. Reading allocates nothing per line
// or per lookup, so a pass over a large task store stays cheap. Internal to
// the INI layer.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmarith {

class TIniConteudo {
public:
  struct TEntrada {
    std::string_view Chave;  // trimmed, as in the file
    std::string_view Valor;  // raw, after the "="
    size_t Linha;
  };
  struct TSecao {
    std::string_view Nome;  // as in the file
    size_t LinhaCabecalho;
    size_t UltimaLinhaOcupada;  // last non-blank line of the section
    size_t PrimeiraEntrada, QuantidadeEntradas;  // range in the entry list
    bool Primeira;  // no section of the same name stands before it
  };

  explicit TIniConteudo(std::string ABytes = {});
  TIniConteudo(const TIniConteudo&) = delete;
  TIniConteudo& operator=(const TIniConteudo&) = delete;

  // Bytes as written to disk: every line ended by CR LF.
  std::string Serializar() const;

  const TSecao* Secao(std::string_view ANome) const;
  const TEntrada* Entrada(std::string_view ASecao, std::string_view AChave) const;
  const std::vector<TSecao>& Secoes() const { return FSecoes; }
  std::span<const TEntrada> Entradas(const TSecao& ASecao) const {
    return {FEntradas.data() + ASecao.PrimeiraEntrada, ASecao.QuantidadeEntradas};
  }

  // Changes; the buffer is rebuilt and parsed again after each.
  void DefinirValor(std::string_view ASecao, std::string_view AChave, std::string_view AValor);
  void ApagarSecao(std::string_view ASecao);

  // Case folding of names: ASCII and the Windows-1252 letters.
  static std::string Dobrar(std::string_view ANome);
  static bool IguaisSemCaixa(std::string_view A, std::string_view B);
  // Value as a reader sees it: without surrounding blanks and without one
  // pair of enclosing quotes.
  static std::string_view LimparValor(std::string_view AValor);

private:
  struct THashSemCaixa {
    size_t operator()(std::string_view ANome) const;
  };
  struct TIgualSemCaixa {
    bool operator()(std::string_view A, std::string_view B) const { return IguaisSemCaixa(A, B); }
  };

  void Analisar();
  std::vector<std::string_view> Linhas() const;
  // Replaces the lines [AInicio, AFim) with ANovas and parses again.
  void TrocarLinhas(size_t AInicio, size_t AFim, const std::vector<std::string>& ANovas);

  std::string FBuffer;
  std::vector<TSecao> FSecoes;
  std::vector<TEntrada> FEntradas;
  std::unordered_map<std::string_view, size_t, THashSemCaixa, TIgualSemCaixa> FIndice;
};

}  // namespace velmarith
