// Restaurar_Copias: restores a backup from the command line, lists a file
// task's restore points and verifies one. A progress line on the terminal,
// the report on standard output, the exit status for scripts: 0 restored,
// listed or verified sound (or the usage asked for with --help), 1 failed, 2
// command line not understood (the usage on standard error), 3 cancelled
// (Ctrl-C or SIGTERM; nothing is left half-made under the final name), 4 the
// point verified cannot be restored (its faults on standard error).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "Argumentos.h"
#include "Comum/TextoTamanho.h"
#include "Plataforma/Terminal.h"
#include "Restauracao/CadeiaRestauracao.h"
#include "Restauracao/PontosRestauracao.h"
#include "Restauracao/RestauracaoBanco.h"
#include "Restauracao/RestauracaoPasta.h"

using namespace velmarith;

namespace {

// Redraws at most five times a second.
class TLinhaProgresso {
 public:
  // With ATerminal false, every call does nothing, so output redirected to a file gets no redraws.
  explicit TLinhaProgresso(bool ATerminal) : FTerminal(ATerminal) {}

  void Mostrar(uint64_t AFeito, uint64_t ATotal) {
    if (!FTerminal) return;
    const auto agora = std::chrono::steady_clock::now();
    // Redraws at most once per 200 ms, but a call with AFeito at or past ATotal always draws, so
    // the line ends on its final figures.
    if (AFeito < ATotal && agora - FUltima < std::chrono::milliseconds(200)) return;
    FUltima = agora;
    const double decorrido = std::chrono::duration<double>(agora - FInicio).count();
    // The leading CR redraws the same line and the trailing spaces cover leftovers of a longer
    // previous line; a zero total shows 100% instead of dividing by zero.
    std::fprintf(stderr, "\r%3d%%  %s de %s  faltam %s   ",
                 ATotal ? static_cast<int>(AFeito * 100 / ATotal) : 100,
                 TextoMegabytes(AFeito, 1).c_str(), TextoMegabytes(ATotal, 1).c_str(),
                 TextoDuracao(SegundosRestantes(AFeito, ATotal, decorrido)).c_str());
    FMostrada = true;
  }

  void Encerrar() {
    // Adds the line break only when something was drawn.
    if (FMostrada) std::fputc('\n', stderr);
  }

 private:
  bool FTerminal;
  bool FMostrada = false;
  std::chrono::steady_clock::time_point FInicio = std::chrono::steady_clock::now();
  // Starts at the clock's epoch, so the first call is never throttled.
  std::chrono::steady_clock::time_point FUltima{};
};

const char* TextoTipo(const TPontoTarefa& APonto) {
  // A point with no manifest is shown as a full copy.
  return APonto.Manifesto ? EscreverTipoExecucao(APonto.Tipo) : "Completa";
}

// The copy the line names: Origem itself, or the point of the task's
// copies in Origem that --momento picks (told on standard error).
std::string CopiaEscolhida(const TArgumentosRestauracao& A) {
  // Without --tarefa, Origem already names the copy and no listing is read.
  if (A.Tarefa.empty()) return A.Origem;
  const auto pontos = PontosDaTarefa(A.Origem, A.Tarefa, A.SenhaZip);
  if (pontos.empty()) throw EvmErro("Nenhuma cópia da tarefa " + A.Tarefa + " em " + A.Origem);
  // Announced on standard error so standard output keeps only the report.
  const TPontoTarefa& ponto = PontoNoMomento(pontos, A.Momento);
  std::cerr << "Ponto de " << TextoMarca(ponto.Marca) << " (" << TextoTipo(ponto)
            << "): " << ponto.Nome << std::endl;
  return ponto.Caminho;
}

int ListarPontos(const TArgumentosRestauracao& A) {
  const auto pontos = PontosDaTarefa(A.Origem, A.Tarefa, A.SenhaZip);
  // No copies is status 1 rather than an empty listing.
  if (pontos.empty()) {
    std::cerr << "Nenhuma cópia da tarefa " << A.Tarefa << " em " << A.Origem << std::endl;
    return 1;
  }
  for (const auto& p : pontos) {
    std::cout << TextoMarca(p.Marca) << "  " << TextoTipo(p) << "  " << p.Nome;
    if (!p.Erro.empty()) std::cout << "  (ilegível: " << p.Erro << ")";
    // Missing copies share one parenthesis: a and b print as "  (falta a, b)".
    for (size_t i = 0; i < p.Faltando.size(); ++i)
      std::cout << (i ? ", " : "  (falta ") << p.Faltando[i]
                << (i + 1 == p.Faltando.size() ? ")" : "");
    std::cout << "\n";
  }
  std::cout.flush();
  return 0;
}

int Verificar(const TArgumentosRestauracao& A, const TAcompanhamento& AAcomp,
              TLinhaProgresso& ALinha) {
  const std::string copia = CopiaEscolhida(A);
  const TVerificacaoPonto v = VerificarPonto(copia, A.SenhaZip, AAcomp);
  // Closes the progress line first so the faults don't run on from it.
  ALinha.Encerrar();
  for (const auto& falha : v.Falhas) std::cerr << falha << "\n";
  std::cout << "Ponto " << std::filesystem::path(copia).filename().string() << ": "
            << v.Copias.size() << " cópia(s), " << v.Itens << " itens, "
            << TextoMegabytes(v.Bytes, 1) << " lidos, "
            << (v.Falhas.empty() ? std::string("sem falhas")
                                 : std::to_string(v.Falhas.size()) + " falha(s)")
            << std::endl;
  // Faults give 4, not 1, so scripts can tell an unrestorable point from an error that stopped the
  // check.
  return v.Falhas.empty() ? 0 : 4;
}

TRelatorioRestauracao Restaurar(const TArgumentosRestauracao& A, const TAcompanhamento& AAcomp) {
  if (!A.Banco)
    return RestaurarPasta({CopiaEscolhida(A), A.SenhaZip, A.Destino, A.Substituir}, AAcomp);
  TPedidoRestauracaoBanco pedido;
  pedido.Servidor = {A.Servidor, A.Porta, A.Usuario, A.SenhaBanco};
  pedido.Arquivo = A.Origem;
  pedido.SenhaZip = A.SenhaZip;
  pedido.Banco = A.Destino;
  pedido.SubstituirExistente = A.Substituir;
  // With no --destino, the name is the database the dump names, else the file name without
  // extension (loja.sql gives loja); NomeBancoLivre then picks the name used on the server.
  if (pedido.Banco.empty()) {
    std::string original = BancoDoDump(A.Origem, A.SenhaZip);
    if (original.empty()) original = std::filesystem::path(A.Origem).stem().string();
    pedido.Banco = NomeBancoLivre(pedido.Servidor, original);
  }
  return RestaurarBanco(pedido, AAcomp);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> palavras(argv + 1, argv + argc);
  // Checked before parsing, so a help word prints the usage with status 0 even on an otherwise
  // broken line.
  if (PedeAjuda(palavras)) {
    std::cout << USO_RESTAURACAO;
    return 0;
  }
  TArgumentosRestauracao argumentos;
  try {
    // Only parse failures give status 2, with the reason followed by the usage.
    argumentos = LerArgumentos(palavras, std::getenv("VELMARITH_SENHA_BANCO"),
                               std::getenv("VELMARITH_SENHA_ZIP"));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n\n" << USO_RESTAURACAO;
    return 2;
  }
  std::atomic<bool> cancelar{false};
  // The same flag goes to the interrupt handler and, through acompanhamento, to the operations; at
  // the end it decides between status 3 and 1.
  plataforma::TInterrupcaoComoCancelamento interrupcao(cancelar);
  TLinhaProgresso linha(plataforma::ErroEhTerminal());
  TAcompanhamento acompanhamento;
  acompanhamento.Cancelar = &cancelar;
  acompanhamento.Progresso = [&](uint64_t AFeito, uint64_t ATotal) {
    linha.Mostrar(AFeito, ATotal);
  };
  try {
    if (argumentos.Operacao == TOperacaoRestauracao::Pontos) return ListarPontos(argumentos);
    if (argumentos.Operacao == TOperacaoRestauracao::Verificar)
      return Verificar(argumentos, acompanhamento, linha);
    TRelatorioRestauracao relatorio = Restaurar(argumentos, acompanhamento);
    linha.Encerrar();
    std::cout << relatorio.Texto() << std::endl;
    return 0;
  } catch (const EDestinoExistente& e) {
    linha.Encerrar();
    std::cerr << e.what() << " (--substituir restaura sobre o que já existe)" << std::endl;
    return 1;
  } catch (const ERestauracaoCancelada& e) {
    linha.Encerrar();
    std::cerr << e.what() << std::endl;
    return 3;
  } catch (const std::exception& e) {
    linha.Encerrar();
    std::cerr << e.what() << std::endl;
    // Any other failure raised while cancelar was set counts as a cancellation.
    return cancelar.load() ? 3 : 1;
  }
}
