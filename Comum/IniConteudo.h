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
#include <utility>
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
    size_t UltimaLinhaOcupada;                   // last non-blank line of the section
    size_t PrimeiraEntrada, QuantidadeEntradas;  // range in the entry list
    bool Primeira;                               // no section of the same name stands before it
  };

  explicit TIniConteudo(std::string ABytes = {});
  TIniConteudo(const TIniConteudo&) = delete;
  TIniConteudo& operator=(const TIniConteudo&) = delete;

  // Bytes as written to disk: every line ended by CR LF, a leading UTF-8
  // byte-order mark kept.
  std::string Serializar() const;

  const TSecao* Secao(std::string_view ANome) const;
  const TEntrada* Entrada(std::string_view ASecao, std::string_view AChave) const;
  const std::vector<TSecao>& Secoes() const { return FSecoes; }
  std::span<const TEntrada> Entradas(const TSecao& ASecao) const {
    return {FEntradas.data() + ASecao.PrimeiraEntrada, ASecao.QuantidadeEntradas};
  }

  // The file's bytes after a change, made in one pass over the lines however
  // many keys or sections the change names; this object stays as it was.
  // ComValores: each key replaced in place, else added after the last
  // non-blank line of the section, else the section added at the end of the
  // file; a key named twice takes the later value. SemSecoes: every section
  // of each name (all its places) left out.
  std::string ComValores(std::string_view ASecao,
                         const std::vector<std::pair<std::string, std::string>>& AValores) const;
  std::string SemSecoes(const std::vector<std::string>& ASecoes) const;

  // The section name of a header line ("[name]", blanks around allowed, a
  // missing "]" tolerated), or false when the line is no header.
  static bool NomeCabecalho(std::string_view ALinha, std::string_view& ANome);
  // Editors that save "UTF-8 with BOM" put these bytes first; they belong to
  // no line.
  static constexpr std::string_view MARCA_UTF8 = "\xEF\xBB\xBF";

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
  // The bytes after the byte-order mark, if any.
  std::string_view Corpo() const;
  // Calls ALinha(number, line without its line break) for every line.
  template <typename Funcao>
  void ParaCadaLinha(Funcao&& ALinha) const;
  // The output buffer of a change, starting with the byte-order mark.
  std::string NovoBuffer(size_t AExtra) const;

  std::string FBuffer;
  bool FMarcaUtf8 = false;
  std::vector<TSecao> FSecoes;
  std::vector<TEntrada> FEntradas;
  std::unordered_map<std::string_view, size_t, THashSemCaixa, TIgualSemCaixa> FIndice;
};

}  // namespace velmarith
