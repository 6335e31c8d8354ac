#include "Restauracao/RestauracaoBanco.h"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Restauracao/CargaParalela.h"
#include "Restauracao/ConexaoRestauracao.h"
#include "Restauracao/DivisorSQL.h"
#include "Restauracao/InstrucoesDump.h"
#include "Restauracao/LeitorDump.h"
#include "Restauracao/VerificadorDump.h"

namespace velmarith {

namespace {

constexpr size_t PEDACO = 1 << 20;
constexpr size_t MAXIMO_NOME = 64;  // characters of a database name

size_t Caracteres(const std::string& ATexto) {
  size_t n = 0;
  for (unsigned char c : ATexto)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Maiusculas(std::string ATexto) {
  for (char& c : ATexto)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ATexto;
}

void ValidarNome(const std::string& ABanco) {
  if (ABanco.empty()) throw EvmErro("Informe o banco de dados de destino");
  if (Caracteres(ABanco) > MAXIMO_NOME)
    throw EvmErro("O nome do banco de dados passa de 64 caracteres: " + ABanco);
  if (ABanco.find('\0') != std::string::npos || ABanco.back() == ' ')
    throw EvmErro("Nome de banco de dados inválido: " + ABanco);
  for (const char* sistema : {"MYSQL", "INFORMATION_SCHEMA", "PERFORMANCE_SCHEMA", "SYS"})
    if (Maiusculas(ABanco) == sistema)
      throw EvmErro("O banco " + ABanco + " é do próprio servidor e não recebe restaurações");
}

// Whether the server holds the database under exactly this name.
bool Existe(TConexaoRestauracao& AConexao, const std::string& ABanco) {
  return AConexao.Valor(
             "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE BINARY SCHEMA_NAME = " +
             AConexao.Literal(ABanco)) != "0";
}

// Runs the dump's statements through ACarga (on AConexao and, when there is
// one, a second connection), in the database they are using; each is checked
// here, in the dump's order, before it is handed over (TVerificadorDump), and
// the session's sql_mode is followed so the next statements are cut and read
// as the server reads them.
class TCarga {
 public:
  TCarga(TConexaoRestauracao& AConexao, TCargaParalela& ACarga, const std::string& ABanco,
         bool ABancoNovo)
      : FConexao(AConexao),
        FCarga(ACarga),
        FBanco(ABanco),
        FBancoNovo(ABancoNovo),
        FVerificador(ABanco, AConexao.VersaoServidor()) {}

  // Reads the session's sql_mode (the server's default may already hold
  // NO_BACKSLASH_ESCAPES).
  void LerModo() {
    FModo = TModoSQL::De(FConexao.Valor("SELECT @@SESSION.sql_mode"));
    FVerificador.AjustarModo(FModo);
  }
  const TModoSQL& Modo() const { return FModo; }

  void Executar(std::string_view AInstrucao, uint64_t ALinha) {
    const TInstrucaoBanco i = ClassificarInstrucao(AInstrucao);
    auto verificada = TVerificadorDump::TResultado::Executar;
    try {
      if (i.Tipo == TTipoInstrucao::Outra) verificada = FVerificador.Verificar(AInstrucao);
      if (i.Tipo == TTipoInstrucao::CriarBanco || i.Tipo == TTipoInstrucao::AlterarBanco)
        FVerificador.VerificarOpcoesBanco(i.Opcoes);
      if (i.Tipo == TTipoInstrucao::AlterarBanco && !i.Banco.empty() && i.Banco != FBanco &&
          i.Banco != FBancoDump)
        throw EvmErro("ALTER DATABASE de outro banco de dados (" + i.Banco + ")");
    } catch (const EvmErro& e) {
      throw EvmErro("Instrução recusada na linha " + std::to_string(ALinha) + " (" +
                    ResumoInstrucao(AInstrucao) + "): " + e.what() + ". Ela não foi executada");
    }
    try {
      switch (i.Tipo) {
        case TTipoInstrucao::Outra:
          ExecutarOutra(AInstrucao, ALinha, verificada);
          return;
        case TTipoInstrucao::CriarBanco:
          NotarBanco(i.Banco);
          // The dump's character set and collation become the new
          // database's defaults, as they were on the original.
          if (FBancoNovo && !i.Opcoes.empty()) AlterarBanco(i.Opcoes);
          return;
        case TTipoInstrucao::AlterarBanco:
          // Dumps change the database's defaults around routines made under
          // other ones; the database they mean is the one restored into.
          AlterarBanco(i.Opcoes);
          return;
        case TTipoInstrucao::Use:
          NotarBanco(i.Banco);
          return;
        case TTipoInstrucao::RemoverBanco:
          return;
      }
    } catch (const ERestauracaoCancelada&) {
      throw;
    } catch (const EFalhaCarga&) {
      throw;  // an earlier statement's, which names its own line
    } catch (const std::exception& e) {
      throw EvmErro("Erro na instrução da linha " + std::to_string(ALinha) + " (" +
                    ResumoInstrucao(AInstrucao) + "): " + e.what());
    }
  }

  uint64_t Instrucoes() const { return FInstrucoes; }

 private:
  void ExecutarOutra(std::string_view AInstrucao, uint64_t ALinha,
                     TVerificadorDump::TResultado AVerificada) {
    using R = TVerificadorDump::TResultado;
    switch (AVerificada) {
      case R::Vazia:
        return;
      case R::Linhas:
        // Any table may have been emptied or made anew since the last
        // statement that was not rows: its first rows go in alone.
        if (FComLinhas.insert(FVerificador.TabelaInserida()).second)
          FCarga.Primeiras(AInstrucao);
        else
          FCarga.Linhas(AInstrucao, ALinha);
        break;
      case R::Sessao:
        FCarga.Sessao(AInstrucao);
        LerModo();
        break;
      case R::Trava:
        // A table locked by one connection would stop the other one's rows;
        // the lock only spares a lone writer some work, so with two
        // connections it is left out.
        if (FCarga.DuasConexoes()) return;
        FCarga.Sozinha(AInstrucao);
        break;
      case R::Executar:
        FCarga.Sozinha(AInstrucao);
        FComLinhas.clear();
        break;
    }
    ++FInstrucoes;
  }

  void NotarBanco(const std::string& ANome) {
    if (FBancoDump.empty())
      FBancoDump = ANome;
    else if (ANome != FBancoDump)
      throw EvmErro("O arquivo traz mais de um banco de dados (" + FBancoDump + ", " + ANome +
                    "): restaure um de cada vez");
  }

  void AlterarBanco(std::string AOpcoes) {
    // The close of the conditional comment the statement started in.
    if (AOpcoes.size() >= 2 && AOpcoes.compare(AOpcoes.size() - 2, 2, "*/") == 0 &&
        AOpcoes.find("/*") == std::string::npos)
      AOpcoes.resize(AOpcoes.size() - 2);
    FCarga.Sozinha("ALTER DATABASE " + NomeEntreCrases(FBanco) + " " + AOpcoes);
  }

  TConexaoRestauracao& FConexao;
  TCargaParalela& FCarga;
  std::set<std::string> FComLinhas;  // tables given rows since the last other statement
  const std::string& FBanco;
  bool FBancoNovo;
  TVerificadorDump FVerificador;
  TModoSQL FModo;
  std::string FBancoDump;
  uint64_t FInstrucoes = 0;
};

void Carregar(TLeitorDump& ALeitor, TCarga& ACarga, const TAcompanhamento& AAcompanhamento,
              uint64_t& ABytes) {
  ACarga.LerModo();
  TDivisorSQL divisor([&](std::string_view AInstrucao, uint64_t ALinha) {
    if (AAcompanhamento.Cancelado()) throw ERestauracaoCancelada();
    ACarga.Executar(AInstrucao, ALinha);
    divisor.AjustarModo(ACarga.Modo());
  });
  divisor.AjustarModo(ACarga.Modo());
  std::vector<char> pedaco(PEDACO);
  while (size_t lidos = ALeitor.Ler(pedaco.data(), pedaco.size())) {
    if (AAcompanhamento.Cancelado()) throw ERestauracaoCancelada();
    divisor.Alimentar(std::string_view(pedaco.data(), lidos));
    ABytes += lidos;
    if (AAcompanhamento.Progresso) AAcompanhamento.Progresso(ABytes, ALeitor.Total());
  }
  divisor.Terminar();
}

// A second connection into the database being restored, for rows; none when
// the account cannot open one (a limit of connections), and the restore runs
// on the first alone.
std::unique_ptr<TConexaoRestauracao> SegundaConexao(const TPedidoRestauracaoBanco& APedido) {
  try {
    auto segunda = std::make_unique<TConexaoRestauracao>(APedido.Servidor);
    segunda->UsarBanco(APedido.Banco);
    return segunda;
  } catch (const EvmErro&) {
    return nullptr;
  }
}

void RemoverBancoCriado(TConexaoRestauracao& AConexao, const TPedidoRestauracaoBanco& APedido) {
  const std::string sql = "DROP DATABASE IF EXISTS " + NomeEntreCrases(APedido.Banco);
  try {
    AConexao.Executar(sql);
  } catch (...) {
    // The failure may have been the connection itself.
    try {
      TConexaoRestauracao outra(APedido.Servidor);
      outra.Executar(sql);
    } catch (...) {
    }
  }
}

}  // namespace

TRelatorioRestauracao RestaurarBanco(const TPedidoRestauracaoBanco& APedido,
                                     const TAcompanhamento& AAcompanhamento) {
  const auto inicio = std::chrono::steady_clock::now();
  ValidarNome(APedido.Banco);
  TLeitorDump leitor(APedido.Arquivo, APedido.SenhaZip);
  TConexaoRestauracao conexao(APedido.Servidor);
  const bool existe = Existe(conexao, APedido.Banco);
  if (existe && !APedido.SubstituirExistente)
    throw EDestinoExistente("O banco de dados " + APedido.Banco +
                            " já existe: restaurar sobre ele precisa de confirmação");
  if (!existe) conexao.Executar("CREATE DATABASE " + NomeEntreCrases(APedido.Banco));

  TRelatorioRestauracao relatorio;
  relatorio.Banco = true;
  relatorio.Destino = APedido.Banco;
  std::optional<TCargaParalela> paralela;
  uint64_t instrucoes = 0;
  try {
    conexao.UsarBanco(APedido.Banco);
    paralela.emplace(conexao, SegundaConexao(APedido));
    TCarga carga(conexao, *paralela, APedido.Banco, !existe);
    Carregar(leitor, carga, AAcompanhamento, relatorio.Bytes);
    paralela->Concluir();
    instrucoes = carga.Instrucoes();
    // The server is still there and the session whole: a dump whose last
    // statement lost the connection is not a restored database.
    conexao.Valor("SELECT 1");
  } catch (const ERestauracaoCancelada&) {
    if (paralela) paralela->Abandonar();
    if (!existe) {
      RemoverBancoCriado(conexao, APedido);
      throw;
    }
    throw EvmErro(std::string(MENSAGEM_RESTAURACAO_CANCELADA) + ": o banco de dados " +
                  APedido.Banco + " ficou restaurado em parte");
  } catch (const std::exception& e) {
    if (paralela) paralela->Abandonar();
    if (!existe) {
      RemoverBancoCriado(conexao, APedido);
      throw;
    }
    throw EvmErro(std::string(e.what()) + ". O banco de dados " + APedido.Banco +
                  " ficou restaurado em parte");
  }
  relatorio.Itens = instrucoes;
  relatorio.Segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  return relatorio;
}

std::string NomeBancoRestaurado(const std::string& AOriginal, int ANumero) {
  const std::string sufixo = "_restaurado" + (ANumero > 0 ? "_" + std::to_string(ANumero) : "");
  std::string base = AOriginal;
  while (!base.empty() && Caracteres(base) + sufixo.size() > MAXIMO_NOME) {
    base.pop_back();
    while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
      base.pop_back();
    if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0) base.pop_back();
  }
  return base + sufixo;
}

bool BancoExiste(const TServidorBanco& AServidor, const std::string& ABanco) {
  TConexaoRestauracao conexao(AServidor);
  return Existe(conexao, ABanco);
}

std::string NomeBancoLivre(const TServidorBanco& AServidor, const std::string& AOriginal) {
  TConexaoRestauracao conexao(AServidor);
  for (int n = 0;; ++n) {
    std::string nome = NomeBancoRestaurado(AOriginal, n);
    if (!Existe(conexao, nome)) return nome;
  }
}

std::string BancoDoDump(const std::string& AArquivo, const std::string& ASenhaZip) {
  TLeitorDump leitor(AArquivo, ASenhaZip);
  std::string banco;
  bool achou = false;
  TDivisorSQL divisor([&](std::string_view AInstrucao, uint64_t) {
    if (achou) return;
    TInstrucaoBanco i = ClassificarInstrucao(AInstrucao);
    if (i.Tipo == TTipoInstrucao::Use || i.Tipo == TTipoInstrucao::CriarBanco) {
      banco = i.Banco;
      achou = true;
    }
  });
  std::vector<char> pedaco(64 * 1024);
  for (size_t total = 0; !achou && total < PEDACO;) {
    size_t lidos = leitor.Ler(pedaco.data(), pedaco.size());
    if (lidos == 0) break;
    total += lidos;
    divisor.Alimentar(std::string_view(pedaco.data(), lidos));
  }
  return banco;
}

}  // namespace velmarith
