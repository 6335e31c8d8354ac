/*
 * Splits one large table into primary-key ranges, reads them on two connections that share a
 * snapshot, and hands the row lines back in key order. IniciarInstantaneoCompartilhado opens the
 * two transactions at the same moment, and ConsultasFaixas builds one SELECT per range.
 * TLeituraFaixas then runs one thread per connection: reader 0 takes the even ranges and reader 1
 * the odd ones. Each reader packs row lines into blocks and queues them under FMutex, waiting
 * while its queue is full. Proxima, on the owning thread, takes blocks from the two queues in
 * turn, so the ranges come out in order.
 */
#include "BancoDados/LeituraFaixas.h"

#include <algorithm>
#include <charconv>

#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorDump.h"
#include "BancoDados/NomesSQL.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

// Keys of any integer column, signed or not, and the arithmetic on them.
__extension__ typedef __int128 TInteiro;
// The unsigned form lets Texto128 take the magnitude of the most negative value, whose negation
// would overflow the signed type.
__extension__ typedef unsigned __int128 TNatural;

// Row lines a reader hands over at a time.
constexpr size_t TAMANHO_BLOCO = 512u << 10;
// About this much table data per range: a range read ahead by one reader
// fits in its queue while the other reader's range is written, so both keep
// reading.
constexpr uint64_t BYTES_POR_FAIXA = 2u << 20;

// Compared whole against DATA_TYPE, so a key of any other type (decimal, bit, char) gives no
// ranges.
const char* const TIPOS_INTEIROS[] = {"tinyint", "smallint", "mediumint", "int", "bigint"};

// A leading '-' is parsed as signed 64-bit and anything else as unsigned 64-bit, so both BIGINT
// ranges fit. Trailing characters make the parse fail.
bool LerInteiro(std::string_view ATexto, TInteiro& AValor) {
  const char* fim = ATexto.data() + ATexto.size();
  if (!ATexto.empty() && ATexto[0] == '-') {
    long long v = 0;
    if (std::from_chars(ATexto.data(), fim, v).ptr != fim) return false;
    AValor = v;
  } else {
    unsigned long long v = 0;
    if (std::from_chars(ATexto.data(), fim, v).ptr != fim) return false;
    AValor = v;
  }
  return true;
}

// Digits are produced least significant first and inserted at the front. For example, -42 gives v
// = 42, then "2", then "42", then "-42".
std::string Texto128(TInteiro AValor) {
  bool negativo = AValor < 0;
  TNatural v = negativo ? -static_cast<TNatural>(AValor) : AValor;
  std::string texto;
  do {
    texto.insert(texto.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return negativo ? "-" + texto : texto;
}

// The table's one-column integer primary key, or "" when it has none.
std::string ChaveInteira(TConexaoMySQL& AConexao, const std::string& ALiteral) {
  auto chave = AConexao.Consultar(
      "SELECT s.COLUMN_NAME, c.DATA_TYPE FROM information_schema.STATISTICS s "
      "JOIN information_schema.COLUMNS c ON c.TABLE_SCHEMA = s.TABLE_SCHEMA AND "
      "c.TABLE_NAME = s.TABLE_NAME AND c.COLUMN_NAME = s.COLUMN_NAME "
      "WHERE s.TABLE_SCHEMA = DATABASE() AND s.TABLE_NAME = " +
      ALiteral + " AND s.INDEX_NAME = 'PRIMARY'");
  if (!chave.Proxima()) return {};
  std::string coluna = chave.Texto("COLUMN_NAME");
  std::string tipo = chave.Texto("DATA_TYPE");
  // A composite primary key has one STATISTICS row per column, so a second row means the table is
  // not split.
  if (chave.Proxima()) return {};
  for (const char* inteiro : TIPOS_INTEIROS)
    if (tipo == inteiro) return coluna;
  return {};
}

}  // namespace

void MontarLinhaValores(const TResultado& ALinhas, const std::vector<TFormaValor>& AFormas,
                        std::string& ALinha) {
  // The leading space and parenthesis match the row lines written from a single streamed SELECT.
  ALinha.assign(" (");
  for (unsigned i = 0; i < AFormas.size(); ++i) {
    if (i > 0) ALinha += ',';
    AcrescentarLiteral(ALinha, ALinhas.Valor(i), AFormas[i]);
  }
  ALinha += ')';
}

std::unique_ptr<TConexaoMySQL> IniciarInstantaneoCompartilhado(
    TConexaoMySQL& APrincipal, const TParametrosConexao& AParametros, std::string& AMotivo) {
  std::unique_ptr<TConexaoMySQL> segunda;
  try {
    segunda = std::make_unique<TConexaoMySQL>(AParametros);
    TEscritorDump::PrepararSessao(*segunda);
    // Commits are held off by a connection of its own: ending a backup
    // stage would also end the transaction of the connection that ran it.
    TConexaoMySQL trava(AParametros);
    // This bounds how long BLOCK_COMMIT waits for commits under way; when the time runs out it
    // raises, and the single-connection path below is used.
    trava.Executar("SET SESSION lock_wait_timeout = " + std::to_string(ESPERA_BLOQUEIO_S));
    trava.Executar("BACKUP STAGE START");
    trava.Executar("BACKUP STAGE BLOCK_COMMIT");
    // Both snapshots start while no commit can land, so both connections see the same committed
    // rows.
    APrincipal.Executar("START TRANSACTION WITH CONSISTENT SNAPSHOT");
    segunda->Executar("START TRANSACTION WITH CONSISTENT SNAPSHOT");
    // Commits resume here. The third connection is closed when trava leaves scope, on success or
    // on failure.
    trava.Executar("BACKUP STAGE END");
    return segunda;
  } catch (const std::exception& e) {
    AMotivo = e.what();
  }
  // The lock connection is gone with its lock; the principal transaction,
  // if it started before the failure, is started again here alone.
  segunda.reset();
  APrincipal.Executar("START TRANSACTION WITH CONSISTENT SNAPSHOT");
  return nullptr;
}

std::vector<std::string> ConsultasFaixas(TConexaoMySQL& AConexao, const std::string& ATabela,
                                         const std::vector<std::string>& AColunas) {
  const std::string literal = AConexao.Literal(ATabela);
  auto tabela = AConexao.Consultar(
      "SELECT ENGINE, TABLE_ROWS, DATA_LENGTH, CREATE_OPTIONS FROM information_schema.TABLES "
      "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
      literal);
  // Non-InnoDB or partitioned tables, and a table missing from information_schema, are read with
  // one streamed SELECT.
  if (!tabela.Proxima() || tabela.Texto("ENGINE") != "InnoDB" ||
      tabela.Texto("CREATE_OPTIONS").find("partitioned") != std::string::npos)
    return {};
  TInteiro linhas = 0, bytes = 0;
  // TABLE_ROWS is the server's estimate, so the threshold is approximate.
  if (!LerInteiro(tabela.Texto("TABLE_ROWS"), linhas) ||
      !LerInteiro(tabela.Texto("DATA_LENGTH"), bytes) ||
      linhas < static_cast<TInteiro>(TLeituraFaixas::LINHAS_MINIMAS))
    return {};
  const std::string chave = ChaveInteira(AConexao, literal);
  if (chave.empty()) return {};

  auto extremos = AConexao.Consultar("SELECT MIN(" + NomeCitado(chave) + "), MAX(" +
                                     NomeCitado(chave) + ") FROM " + NomeCitado(ATabela));
  TInteiro menor = 0, maior = 0;
  // An empty table has NULL for both MIN and MAX and is not split.
  if (!extremos.Proxima() || !extremos.Valor(0u) || !extremos.Valor(1u) ||
      !LerInteiro(*extremos.Valor(0u), menor) || !LerInteiro(*extremos.Valor(1u), maior))
    return {};

  // Ranges of equal key width, as many as the data's estimated size asks.
  const TInteiro faixas = std::max<TInteiro>(2, bytes / static_cast<TInteiro>(BYTES_POR_FAIXA));
  // largura is the key span divided by faixas, rounded up, so there are never more ranges than
  // faixas. For example, with keys 1..100000 and 10 MiB of data, faixas = 5 and largura = 100004/5
  // = 20000, giving ranges 1-20000 up to 80001-100000.
  const TInteiro largura = std::max<TInteiro>(1, (maior - menor + faixas) / faixas);
  std::string lista;
  for (const auto& coluna : AColunas) lista += (lista.empty() ? "" : ",") + NomeCitado(coluna);
  const std::string base = "SELECT " + lista + " FROM " + NomeCitado(ATabela) + " WHERE " +
                           NomeCitado(chave) + " BETWEEN ";
  std::vector<std::string> consultas;
  for (TInteiro inicio = menor; inicio <= maior; inicio += largura) {
    const TInteiro fim = std::min(maior, inicio + largura - 1);
    consultas.push_back(base + Texto128(inicio) + " AND " + Texto128(fim) + " ORDER BY " +
                        NomeCitado(chave));
  }
  // With at least two ranges planned, this is reached only when MIN equals MAX.
  if (consultas.size() < 2) return {};
  return consultas;
}

TLeituraFaixas::TLeituraFaixas(TConexaoMySQL& APrimeira, TConexaoMySQL& ASegunda,
                               std::vector<std::string> AConsultas)
    : FConsultas(std::move(AConsultas)) {
  // If the second thread cannot start, the first one is stopped and joined before rethrowing: a
  // joinable std::thread being destroyed would terminate the process, and the lambda uses this.
  FLeitores[0].Fio = std::thread([this, &APrimeira] { Ler(0, APrimeira); });
  try {
    FLeitores[1].Fio = std::thread([this, &ASegunda] { Ler(1, ASegunda); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> trava(FMutex);
      FParar = true;
    }
    FMudou.notify_all();
    FLeitores[0].Fio.join();
    throw;
  }
}

// A reader blocked in Entregar sees FParar, raises, and leaves its streamed result unread. A
// reader still waiting on the server finishes that row first.
TLeituraFaixas::~TLeituraFaixas() {
  {
    std::lock_guard<std::mutex> trava(FMutex);
    FParar = true;
  }
  FMudou.notify_all();
  for (auto& leitor : FLeitores)
    if (leitor.Fio.joinable()) leitor.Fio.join();
}

void TLeituraFaixas::Ler(unsigned AIndice, TConexaoMySQL& AConexao) {
  try {
    // Reader AIndice takes ranges AIndice, AIndice+2, and so on, matching the FFaixa % 2 that
    // Proxima uses.
    for (size_t faixa = AIndice; faixa < FConsultas.size(); faixa += 2) {
      auto linhas = AConexao.Transmitir(FConsultas[faixa]);
      std::vector<TFormaValor> formas;
      for (unsigned i = 0; i < linhas.Colunas(); ++i)
        formas.push_back(FormaDoCampo(linhas.Campo(i)));
      TBloco bloco;
      // A block closes only after the line that crosses TAMANHO_BLOCO, so the extra 64 KiB usually
      // absorbs that last line without reallocating.
      bloco.Texto.reserve(TAMANHO_BLOCO + (64u << 10));
      std::string linha;
      while (linhas.Proxima()) {
        MontarLinhaValores(linhas, formas, linha);
        bloco.Texto += linha;
        bloco.Fins.push_back(static_cast<uint32_t>(bloco.Texto.size()));
        if (bloco.Texto.size() >= TAMANHO_BLOCO) {
          Entregar(AIndice, std::move(bloco));
          bloco = TBloco();
          bloco.Texto.reserve(TAMANHO_BLOCO + (64u << 10));
        }
      }
      // Every range ends with a block marked FimFaixa, even an empty one, so Proxima knows when to
      // switch readers.
      bloco.FimFaixa = true;
      Entregar(AIndice, std::move(bloco));
    }
  } catch (...) {
    std::lock_guard<std::mutex> trava(FMutex);
    FLeitores[AIndice].Erro = std::current_exception();
  }
  {
    // Terminou is set after any error is stored and on every exit, so Receber never waits forever
    // on a finished reader.
    std::lock_guard<std::mutex> trava(FMutex);
    FLeitores[AIndice].Terminou = true;
  }
  FMudou.notify_all();
}

// Waits for room in the reader's queue; a stop raises, so that a streamed
// result is abandoned (and its connection cut) rather than read to its end.
void TLeituraFaixas::Entregar(unsigned AIndice, TBloco&& ABloco) {
  std::unique_lock<std::mutex> trava(FMutex);
  TLeitor& leitor = FLeitores[AIndice];
  // This waits until the reader's queued bytes fall below LIMITE_FILA, or until the destructor
  // asks the readers to stop.
  FMudou.wait(trava, [&] { return FParar || leitor.Bytes < LIMITE_FILA; });
  if (FParar) throw EvmErro("leitura interrompida");
  leitor.Bytes += ABloco.Texto.size();
  leitor.Fila.push_back(std::move(ABloco));
  trava.unlock();
  FMudou.notify_all();
}

void TLeituraFaixas::Receber(unsigned AIndice) {
  std::unique_lock<std::mutex> trava(FMutex);
  TLeitor& leitor = FLeitores[AIndice];
  FMudou.wait(trava, [&] { return !leitor.Fila.empty() || leitor.Terminou; });
  // An empty queue from a finished reader means either its stored error, or that it ended before
  // the range Proxima needs.
  if (leitor.Fila.empty()) {
    if (leitor.Erro) std::rethrow_exception(leitor.Erro);
    throw EvmErro("leitura em faixas terminou antes da última faixa");
  }
  FAtual = std::move(leitor.Fila.front());
  leitor.Fila.pop_front();
  // Freeing queue room here is what the notify after it wakes a waiting reader for.
  leitor.Bytes -= FAtual.Texto.size();
  FPosicao = 0;
  trava.unlock();
  FMudou.notify_all();
}

bool TLeituraFaixas::Proxima(std::string& ALinha) {
  for (;;) {
    if (FPosicao < FAtual.Fins.size()) {
      const size_t inicio = FPosicao == 0 ? 0 : FAtual.Fins[FPosicao - 1];
      ALinha.assign(FAtual.Texto, inicio, FAtual.Fins[FPosicao] - inicio);
      ++FPosicao;
      return true;
    }
    // FimFaixa is cleared so that the range is counted only once when the loop comes back to this
    // exhausted block. For example, after range 0's last block, FFaixa becomes 1 and Receber(1)
    // asks reader 1.
    if (FAtual.FimFaixa) {
      FAtual.FimFaixa = false;
      ++FFaixa;
    }
    if (FFaixa >= FConsultas.size()) return false;
    Receber(static_cast<unsigned>(FFaixa % 2));
  }
}

}  // namespace velmarith
