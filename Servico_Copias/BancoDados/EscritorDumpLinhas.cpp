// The rows of one table as extended INSERT statements.

#include <vector>

#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorDump.h"
#include "BancoDados/EscritorLinhas.h"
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

// " (" + the row's literals joined by "," + ")".
void MontarLinha(const TResultado& ALinhas, const std::vector<TFormaValor>& AFormas,
                 std::string& ALinha) {
  ALinha.assign(" (");
  for (unsigned i = 0; i < AFormas.size(); ++i) {
    if (i > 0) ALinha += ',';
    AcrescentarLiteral(ALinha, ALinhas.Valor(i), AFormas[i]);
  }
  ALinha += ')';
}

}  // namespace

// The first row decides whether the table gets its DISABLE/ENABLE KEYS pair
// and INSERT lines at all, so no separate count is needed. A statement ends
// after the table's last row, or earlier as soon as its length (each line
// counted with its CR LF) exceeds TAMANHO_INSERT minus twice the length of
// the row line just written; the next row opens a new INSERT line. The next
// row is read before a row line is written, since its last character ("," or
// ";") depends on whether the statement goes on.
void TEscritorDump::EscreverLinhas(const std::string& ATabela,
                                   const std::vector<std::string>& AColunas) {
  auto linhas = FConexao.Transmitir("SELECT " + ListaColunas(AColunas, NomeCitado, ",") + " FROM " +
                                    NomeCitado(ATabela));
  if (!linhas.Proxima()) {
    FContagens.emplace_back(ATabela, 0);
    return;
  }

  std::vector<TFormaValor> formas;
  for (unsigned i = 0; i < linhas.Colunas(); ++i) formas.push_back(FormaDoCampo(linhas.Campo(i)));
  const std::string nome = NomeSql(ATabela);
  const std::string insert =
      "INSERT INTO " + nome + "(" + ListaColunas(AColunas, NomeSql, ", ") + ") VALUES";

  FEscritor.EscreverLinha("/*!40000 ALTER TABLE " + nome + " DISABLE KEYS */;");
  FEscritor.EscreverLinha(insert);
  size_t tamanho = insert.size() + 2;
  std::string linha;
  MontarLinha(linhas, formas, linha);
  for (unsigned contador = 1;; ++contador) {
    bool haMais = linhas.Proxima();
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
    MontarLinha(linhas, formas, linha);
  }
  FEscritor.EscreverLinha("/*!40000 ALTER TABLE " + nome + " ENABLE KEYS */;");
}

}  // namespace velmarith
