#include "BancoDados/RestauracaoTeste.h"

#include "Agenda/ControleTarefas.h"
#include "Plataforma/Erros.h"
#include "BancoDados/NomesSQL.h"
#include "Restauracao/RestauracaoBanco.h"
#include "Comum/untUtil.h"

namespace velmarith {

namespace {

const char* const PREFIXO_VERIFICACAO = "velmarith_verificacao_";

// Random hexadecimal digits from a fresh GUID.
std::string NomeRascunho() {
  std::string nome = PREFIXO_VERIFICACAO;
  for (char c : TvmUtil::CreateGuid())
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) nome += static_cast<char>(c | 0x20);
  if (nome.size() == std::char_traits<char>::length(PREFIXO_VERIFICACAO))
    throw EvmErro("Falha na verificação: não foi possível gerar o nome do banco de teste");
  return nome;
}

// Drops the scratch database when the test ends, however it ends.
class TRemocaoRascunho {
 public:
  TRemocaoRascunho(const TParametrosConexao& AServidor, std::string ABanco)
      : FServidor(AServidor), FBanco(std::move(ABanco)) {}
  ~TRemocaoRascunho() {
    try {
      TConexaoMySQL conexao(
          {FServidor.Server, FServidor.User, FServidor.Password, "", FServidor.Port});
      conexao.Executar("DROP DATABASE IF EXISTS " + NomeCitado(FBanco));
    } catch (...) {
    }
  }
  TRemocaoRascunho(const TRemocaoRascunho&) = delete;
  TRemocaoRascunho& operator=(const TRemocaoRascunho&) = delete;

 private:
  TParametrosConexao FServidor;
  std::string FBanco;
};

}  // namespace

void CompararContagens(TConexaoMySQL& AConexao, const TContagensTabelas& AContagens) {
  for (const auto& [tabela, esperadas] : AContagens) {
    auto contagem = AConexao.Consultar("SELECT COUNT(*) FROM " + NomeCitado(tabela));
    const std::string valor =
        contagem.Proxima() ? std::string(contagem.Valor(0u).value_or("")) : std::string();
    if (valor != std::to_string(esperadas))
      throw EvmErro("Falha na verificação: a tabela " + tabela + " tem " +
                    std::to_string(esperadas) + " linhas na cópia e " +
                    (valor.empty() ? "nenhuma" : valor) + " na restauração de teste");
  }
}

void TestarRestauracaoDump(const TParametrosConexao& AServidor, const std::string& AArquivoSql,
                           const TContagensTabelas& AContagens, std::function<bool()> AParar) {
  const std::string banco = NomeRascunho();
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
    throw EvmErro(MENSAGEM_INTERROMPIDO);
  } catch (const std::exception& e) {
    throw EvmErro(std::string("Falha na verificação: a restauração de teste falhou: ") + e.what());
  }
  TConexaoMySQL conexao(
      {AServidor.Server, AServidor.User, AServidor.Password, banco, AServidor.Port});
  CompararContagens(conexao, AContagens);
}

}  // namespace velmarith
