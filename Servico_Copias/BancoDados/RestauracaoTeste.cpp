/*
 * Runs the test restore of a finished dump into a scratch database, checks its row counts, and
 * drops scratch databases that earlier runs left behind. NomeRascunho builds the scratch name from
 * the prefix, the task's mark and GUID digits. TestarRestauracaoDump restores into it under a
 * TRemocaoRascunho guard whose destructor drops it, then CompararContagens checks each table.
 * RemoverRascunhosDeixados finds leftovers by the same prefix, mark and exact length, so it must
 * be given the mark MarcaRascunho yields for the task.
 */
#include "BancoDados/RestauracaoTeste.h"

#include <optional>

#include "BancoDados/NomesSQL.h"
#include "Comum/untUtil.h"
#include "Execucao/ControleTarefas.h"
#include "Plataforma/Erros.h"
#include "Restauracao/RestauracaoBanco.h"

namespace velmarith {

namespace {

const char* const PREFIXO_VERIFICACAO = "velmarith_verificacao_";

// The sum is 22 + 32 + 1 + 8 = 63, which keeps the longest scratch name within MySQL's
// 64-character limit on database names.
constexpr size_t DIGITOS_ALEATORIOS = 8;  // prefix 22 + mark 32 + "_" + 8: within 64

std::string Hexadecimais(const std::string& ATexto) {
  std::string digitos;
  for (char c : ATexto)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
      digitos += static_cast<char>(c | 0x20);
  return digitos;
}

// The task's mark and random hexadecimal digits from a fresh GUID.
std::string NomeRascunho(const std::string& AMarca) {
  const std::string aleatorio = Hexadecimais(TvmUtil::CreateGuid());
  // Fewer than 8 digits raises rather than build a shorter name, which the leftover search,
  // matching by exact length, would never find.
  if (aleatorio.size() < DIGITOS_ALEATORIOS)
    throw EvmErro("Falha na verificação: não foi possível gerar o nome do banco de teste");
  return PREFIXO_VERIFICACAO + AMarca + "_" + aleatorio.substr(0, DIGITOS_ALEATORIOS);
}

// Drops the scratch database when the test ends, however it ends.
class TRemocaoRascunho {
 public:
  TRemocaoRascunho(const TParametrosConexao& AServidor, std::string ABanco)
      : FServidor(AServidor), FBanco(std::move(ABanco)) {}
  // Any error is swallowed, so a failing drop never replaces the exception that may be unwinding.
  ~TRemocaoRascunho() {
    try {
      TConexaoMySQL conexao(
          {FServidor.Server, FServidor.User, FServidor.Password, "", FServidor.Port});
      conexao.Executar("DROP DATABASE IF EXISTS " + NomeCitado(FBanco));
    } catch (...) {
    }
  }
  // A copy would drop the same database a second time.
  TRemocaoRascunho(const TRemocaoRascunho&) = delete;
  TRemocaoRascunho& operator=(const TRemocaoRascunho&) = delete;

 private:
  TParametrosConexao FServidor;
  std::string FBanco;
};

}  // namespace

std::string MarcaRascunho(const std::string& AIdentificador) {
  // For an identifier with no hex digits, "0" keeps a mark in the name.
  const std::string marca = Hexadecimais(AIdentificador).substr(0, 32);
  return marca.empty() ? "0" : marca;
}

std::vector<std::string> RemoverRascunhosDeixados(const TParametrosConexao& AServidor,
                                                  const std::string& AMarca) {
  // The connection is held in an optional so it opens inside the try, where a failure returns an
  // empty list, yet lives on for the drops below.
  std::optional<TConexaoMySQL> conexao;
  std::vector<std::string> nomes;
  try {
    conexao.emplace(TParametrosConexao{AServidor.Server, AServidor.User, AServidor.Password, "",
                                       AServidor.Port});
    // The mark is hexadecimal digits: only the "_" need escaping in LIKE.
    auto lista = conexao->Consultar(
        "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE "
        "'velmarith\\_verificacao\\_" +
        AMarca + "\\_%'");
    // Exactly our shape: the mark, "_" and the random digits.
    const size_t tamanho = std::char_traits<char>::length(PREFIXO_VERIFICACAO) + AMarca.size() + 1 +
                           DIGITOS_ALEATORIOS;
    // The trailing % matches any tail, so only names of exactly the expected length are kept; for
    // a 32-digit mark that is 22 + 32 + 1 + 8 = 63.
    while (lista.Proxima())
      if (std::string nome = lista.Texto("SCHEMA_NAME"); nome.size() == tamanho)
        nomes.push_back(std::move(nome));
  } catch (const EvmErro&) {
    return {};
  }
  // The drops run outside the try, so a failing drop raises instead of passing as no leftovers.
  for (const auto& nome : nomes) conexao->Executar("DROP DATABASE IF EXISTS " + NomeCitado(nome));
  return nomes;
}

void CompararContagens(TConexaoMySQL& AConexao, const TContagensTabelas& AContagens) {
  for (const auto& [tabela, esperadas] : AContagens) {
    auto contagem = AConexao.Consultar("SELECT COUNT(*) FROM " + NomeCitado(tabela));
    // A missing row or a NULL count gives an empty string, which never equals a number and is
    // reported as "nenhuma".
    const std::string valor =
        contagem.Proxima() ? std::string(contagem.Valor(0u).value_or("")) : std::string();
    // The comparison is by text: the server's count against the decimal form of the expected one,
    // e.g. "120" against 120.
    if (valor != std::to_string(esperadas))
      throw EvmErro("Falha na verificação: a tabela " + tabela + " tem " +
                    std::to_string(esperadas) + " linhas na cópia e " +
                    (valor.empty() ? "nenhuma" : valor) + " na restauração de teste");
  }
}

void TestarRestauracaoDump(const TParametrosConexao& AServidor, const std::string& AArquivoSql,
                           const TContagensTabelas& AContagens, std::function<bool()> AParar,
                           const std::string& AMarca) {
  const std::string banco = NomeRascunho(AMarca);
  // Built before the restore, so the scratch database is dropped whether the restore fails, is
  // cancelled or the counts differ.
  TRemocaoRascunho remocao(AServidor, banco);
  TPedidoRestauracaoBanco pedido;
  pedido.Servidor = {AServidor.Server, AServidor.Port, AServidor.User, AServidor.Password};
  pedido.Arquivo = AArquivoSql;
  pedido.Banco = banco;
  TAcompanhamento acompanhamento;
  acompanhamento.Parar = std::move(AParar);
  try {
    RestaurarBanco(pedido, acompanhamento);
  } catch (const ERestauracaoCancelada&) {
    // A cancel becomes MENSAGEM_INTERROMPIDO, which callers compare by text to tell it apart from
    // a failed test.
    throw EvmErro(MENSAGEM_INTERROMPIDO);
  } catch (const std::exception& e) {
    throw EvmErro(std::string("Falha na verificação: a restauração de teste falhou: ") + e.what());
  }
  // Declared after the guard, this connection is closed before the guard drops the database.
  TConexaoMySQL conexao(
      {AServidor.Server, AServidor.User, AServidor.Password, banco, AServidor.Port});
  CompararContagens(conexao, AContagens);
}

}  // namespace velmarith
