#pragma once
// Writes one database as SQL text: the setting lines, every base table's
// DROP and creation statement and its rows as extended INSERT lines, then
// the views. Rows are streamed from the server and written as they arrive,
// one row line at a time, so memory stays flat whatever the table's size.
//
// Views are written in two steps so that the file restores: in the views'
// place (after the tables) each view gets a placeholder with its column
// names, and after the stored routines (EscreverViews) the real definition
// replaces it. A view over a view that comes later, or one calling a stored
// function, then finds what it uses when it is created.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmarith {

class TConexaoMySQL;
class TEscritorLinhas;

class TEscritorDump {
 public:
  // AVerificarInterrupcao is called between tables and every few thousand
  // rows; it raises to stop the dump.
  TEscritorDump(TConexaoMySQL& AConexao, TEscritorLinhas& AEscritor,
                std::function<void()> AVerificarInterrupcao);

  // A second connection sharing the first one's snapshot: large tables are
  // then read on both at once (see EscreverLinhas); the file is the same.
  // Not owned; nullptr reads on one connection.
  void UsarSegundaConexao(TConexaoMySQL* AConexao) { FSegunda = AConexao; }

  // Session settings the dump reads under; before the snapshot opens.
  static void PrepararSessao(TConexaoMySQL& AConexao);
  // Setting lines, tables with their rows, view placeholders, closing lines.
  void EscreverBanco();
  // The views' real definitions; after the stored routines.
  void EscreverViews();

  // Rows written per base table, in the order written: the counts inside the
  // dump's snapshot, which a test restore must give back.
  const std::vector<std::pair<std::string, uint64_t>>& Contagens() const { return FContagens; }

  // Most characters an INSERT statement takes (see EscreverLinhas).
  static constexpr size_t TAMANHO_INSERT = 16384;

 private:
  void ListarObjetos();
  void EscreverTabela(const std::string& ATabela);
  void EscreverPlaceholder(const std::string& AView);
  void EscreverCriacao(const std::string& AObjeto, const char* AColuna);
  std::vector<std::string> ColunasGravaveis(const std::string& ATabela);
  void EscreverLinhas(const std::string& ATabela, const std::vector<std::string>& AColunas);

  TConexaoMySQL& FConexao;
  TConexaoMySQL* FSegunda = nullptr;
  TEscritorLinhas& FEscritor;
  std::function<void()> FVerificarInterrupcao;
  std::vector<std::string> FTabelas, FViews;
  std::vector<std::pair<std::string, uint64_t>> FContagens;
};

}  // namespace velmarith
