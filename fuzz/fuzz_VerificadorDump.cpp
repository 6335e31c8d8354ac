// The restore's statement checks against any dump text: the statements the
// splitter delivers go through the classification of database statements
// and the checks, as the restore sends them, under a server version the
// input picks. Any EvmErro is a refusal; what must hold besides not
// crashing:
// - the token reader moves forward on every token (no endless statement);
// - a statement the checks let run holds no quote the reader left open: a
//   quote read as a lone character means the server would read the rest of
//   the statement differently from the check.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Plataforma/Erros.h"
#include "Restauracao/DivisorSQL.h"
#include "Restauracao/InstrucoesDump.h"
#include "Restauracao/LeitorInstrucao.h"
#include "Restauracao/VerificadorDump.h"
#include "fuzz/ModoSessao.h"

using namespace velmarith;

namespace {

[[noreturn]] void Falhar(const char* AMotivo, std::string_view AInstrucao) {
  std::fprintf(stderr, "%s: [%.*s]\n", AMotivo, static_cast<int>(AInstrucao.size()),
               AInstrucao.data());
  std::abort();
}

// Every token of the statement; the reader must consume at least one
// character per token.
void LerTudo(std::string_view AInstrucao, TModoSQL AModo, unsigned long AVersao, bool AAceita) {
  TLeitorInstrucao leitor(AInstrucao, AModo, AVersao);
  size_t simbolos = 0;
  for (TSimbolo s = leitor.Proximo(); s.Tipo != TSimbolo::TTipo::Fim; s = leitor.Proximo()) {
    if (++simbolos > AInstrucao.size()) Falhar("leitor parado", AInstrucao);
    const bool aspaSolta =
        s.Tipo == TSimbolo::TTipo::Sinal && (s.Valor == "'" || s.Valor == "\"" || s.Valor == "`");
    if (AAceita && aspaSolta) Falhar("instrução aceita com aspa aberta", AInstrucao);
  }
}

}  // namespace

// Input: one byte of options (mode, server version), then the dump text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  if (ATamanho == 0) return 0;
  static const unsigned long versoes[] = {100611, 110402, 50744, 999999};
  const uint8_t opcoes = ADados[0];
  const unsigned long versao = versoes[(opcoes >> 2) & 3];
  TModoSQL modo;
  modo.SemEscapes = (opcoes & 1) != 0;
  modo.AspasNome = (opcoes & 2) != 0;
  const std::string_view texto(reinterpret_cast<const char*>(ADados) + 1, ATamanho - 1);

  TVerificadorDump verificador("banco", versao);
  verificador.AjustarModo(modo);
  TDivisorSQL* divisorAtual = nullptr;
  TDivisorSQL divisor([&](std::string_view AInstrucao, uint64_t) {
    const TInstrucaoBanco banco = ClassificarInstrucao(AInstrucao);
    const TModoSQL lidaSob = divisorAtual->Modo();
    bool aceita = false;
    try {
      if (banco.Tipo == TTipoInstrucao::Outra) {
        const auto resultado = verificador.Verificar(AInstrucao);
        aceita = resultado != TVerificadorDump::TResultado::Vazia;
        // A session SET may change the mode; the restore asks the server,
        // here the statement's own words stand for its answer.
        const auto novo = fuzz::ModoDepois(AInstrucao);
        if (resultado == TVerificadorDump::TResultado::Sessao && novo) {
          verificador.AjustarModo(*novo);
          divisorAtual->AjustarModo(*novo);
        }
      } else if (banco.Tipo == TTipoInstrucao::CriarBanco ||
                 banco.Tipo == TTipoInstrucao::AlterarBanco) {
        verificador.VerificarOpcoesBanco(banco.Opcoes);
        LerTudo(banco.Opcoes, lidaSob, versao, true);
      }
    } catch (const EvmErro&) {
    }
    LerTudo(AInstrucao, lidaSob, versao, aceita);
  });
  divisorAtual = &divisor;
  divisor.AjustarModo(modo);
  try {
    divisor.Alimentar(texto);
    divisor.Terminar();
  } catch (const EvmErro&) {
  }
  return 0;
}
