// The rows of one table as extended INSERT statements.

#include <optional>
#include <vector>

#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorDump.h"
#include "BancoDados/EscritorLinhas.h"
#include "BancoDados/LeituraFaixas.h"
#include "BancoDados/LiteraisSQL.h"
#include "BancoDados/NomesSQL.h"

namespace velmarith {

namespace {

// Rows between two checks for a stop request.
constexpr unsigned LINHAS_POR_VERIFICACAO = 4096;

std::string ListaColunas(const std::vector<std::string>& AColunas,
                         std::string (*ANome)(std::string_view), const char* ASeparador) {
  std::string lista;
  for (const auto& coluna : AColunas) {
    if (!lista.empty()) lista += ASeparador;
    lista += ANome(coluna);
  }
  return lista;
}

}  // namespace

// The row lines come from one streamed SELECT of the whole table or, for a
// large table when a second connection shares the snapshot, from its key
// ranges read on both connections (TLeituraFaixas): the same lines in the
// same order, so the file is the same either way.
//
// The first row decides whether the table gets its DISABLE/ENABLE KEYS pair
// and INSERT lines at all, so no separate count is needed. A statement ends
// after the table's last row, or earlier as soon as its length (each line
// counted with its CR LF) exceeds TAMANHO_INSERT minus twice the length of
// the row line just written; the next row opens a new INSERT line. The next
// row is read before a row line is written, since its last character ("," or
// ";") depends on whether the statement goes on.
void TEscritorDump::EscreverLinhas(const std::string& ATabela,
                                   const std::vector<std::string>& AColunas) {
  std::optional<TLeituraFaixas> faixas;
  if (FSegunda) {
    auto consultas = ConsultasFaixas(FConexao, ATabela, AColunas);
    if (!consultas.empty()) faixas.emplace(FConexao, *FSegunda, std::move(consultas));
  }
  std::optional<TResultado> linhas;
  if (!faixas)
    linhas.emplace(FConexao.Transmitir("SELECT " + ListaColunas(AColunas, NomeCitado, ",") +
                                       " FROM " + NomeCitado(ATabela)));
  std::vector<TFormaValor> formas;
  if (linhas)
    for (unsigned i = 0; i < linhas->Colunas(); ++i)
      formas.push_back(FormaDoCampo(linhas->Campo(i)));
  std::string proxima;
  auto ler = [&] {
    if (faixas) return faixas->Proxima(proxima);
    if (!linhas->Proxima()) return false;
    MontarLinhaValores(*linhas, formas, proxima);
    return true;
  };
  if (!ler()) {
    FContagens.emplace_back(ATabela, 0);
    return;
  }

  const std::string nome = NomeSql(ATabela);
  const std::string insert =
      "INSERT INTO " + nome + "(" + ListaColunas(AColunas, NomeSql, ", ") + ") VALUES";

  FEscritor.EscreverLinha("/*!40000 ALTER TABLE " + nome + " DISABLE KEYS */;");
  FEscritor.EscreverLinha(insert);
  size_t tamanho = insert.size() + 2;
  std::string linha;
  for (unsigned contador = 1;; ++contador) {
    linha.swap(proxima);
    bool haMais = ler();
    size_t tamanhoLinha = linha.size() + 1;
    tamanho += tamanhoLinha + 2;
    bool fim = !haMais || tamanho + 2 * tamanhoLinha > TAMANHO_INSERT;
    linha += fim ? ';' : ',';
    FEscritor.EscreverLinha(linha);
    if (!haMais) {
      FContagens.emplace_back(ATabela, contador);
      break;
    }
    if (fim) {
      FEscritor.EscreverLinha(insert);
      tamanho = insert.size() + 2;
    }
    if (contador % LINHAS_POR_VERIFICACAO == 0) FVerificarInterrupcao();
  }
  FEscritor.EscreverLinha("/*!40000 ALTER TABLE " + nome + " ENABLE KEYS */;");
}

}  // namespace velmarith
