// Restaurar_Copias: restores a backup from the command line. A progress line
// on the terminal, the report on standard output, the exit status for
// scripts: 0 restored (or the usage asked for with --help), 1 failed, 2
// command line not understood (the usage on standard error), 3 cancelled
// (Ctrl-C or SIGTERM; nothing is left half-made under the final name).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "Argumentos.h"
#include "Comum/TextoTamanho.h"
#include "Plataforma/Terminal.h"
#include "Restauracao/RestauracaoBanco.h"
#include "Restauracao/RestauracaoPasta.h"

using namespace velmarith;

namespace {

// Redraws at most five times a second.
class TLinhaProgresso {
 public:
  explicit TLinhaProgresso(bool ATerminal) : FTerminal(ATerminal) {}

  void Mostrar(uint64_t AFeito, uint64_t ATotal) {
    if (!FTerminal) return;
    const auto agora = std::chrono::steady_clock::now();
    if (AFeito < ATotal && agora - FUltima < std::chrono::milliseconds(200)) return;
    FUltima = agora;
    const double decorrido = std::chrono::duration<double>(agora - FInicio).count();
    std::fprintf(stderr, "\r%3d%%  %s de %s  faltam %s   ",
                 ATotal ? static_cast<int>(AFeito * 100 / ATotal) : 100,
                 TextoMegabytes(AFeito, 1).c_str(), TextoMegabytes(ATotal, 1).c_str(),
                 TextoDuracao(SegundosRestantes(AFeito, ATotal, decorrido)).c_str());
    FMostrada = true;
  }

  void Encerrar() {
    if (FMostrada) std::fputc('\n', stderr);
  }

 private:
  bool FTerminal;
  bool FMostrada = false;
  std::chrono::steady_clock::time_point FInicio = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FUltima{};
};

TRelatorioRestauracao Restaurar(const TArgumentosRestauracao& A, const TAcompanhamento& AAcomp) {
  if (!A.Banco) return RestaurarPasta({A.Origem, A.SenhaZip, A.Destino, A.Substituir}, AAcomp);
  TPedidoRestauracaoBanco pedido;
  pedido.Servidor = {A.Servidor, A.Porta, A.Usuario, A.SenhaBanco};
  pedido.Arquivo = A.Origem;
  pedido.SenhaZip = A.SenhaZip;
  pedido.Banco = A.Destino;
  pedido.SubstituirExistente = A.Substituir;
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
  if (PedeAjuda(palavras)) {
    std::cout << USO_RESTAURACAO;
    return 0;
  }
  TArgumentosRestauracao argumentos;
  try {
    argumentos = LerArgumentos(palavras, std::getenv("VELMARITH_SENHA_BANCO"),
                               std::getenv("VELMARITH_SENHA_ZIP"));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n\n" << USO_RESTAURACAO;
    return 2;
  }
  std::atomic<bool> cancelar{false};
  plataforma::TInterrupcaoComoCancelamento interrupcao(cancelar);
  TLinhaProgresso linha(plataforma::ErroEhTerminal());
  TAcompanhamento acompanhamento;
  acompanhamento.Cancelar = &cancelar;
  acompanhamento.Progresso = [&](uint64_t AFeito, uint64_t ATotal) {
    linha.Mostrar(AFeito, ATotal);
  };
  try {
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
    return cancelar.load() ? 3 : 1;
  }
}
