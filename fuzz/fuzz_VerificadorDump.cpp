// The restore's statement checks against any dump text: the statements the
// splitter delivers go through the classification of database statements
// and the checks, as the restore sends them, under a server version the
// input picks. Any EvmErro is a refusal; what must hold besides not
// crashing:
// - the token reader moves forward on every token (no endless statement);
// - a statement the checks let run holds no quote the reader left open
//   (bodies of views, routines, triggers and events aside: they are not
//   read): a quote read as a lone character means the server would read the
//   rest of the statement differently from the check.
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
    if (AAceita && aspaSolta) {
      std::fprintf(stderr, "modo %d%d, versão %lu, símbolos até a aspa:\n", AModo.SemEscapes,
                   AModo.AspasNome, AVersao);
      TLeitorInstrucao de_novo(AInstrucao, AModo, AVersao);
      for (size_t i = 0; i < simbolos; ++i) {
        const TSimbolo t = de_novo.Proximo();
        std::fprintf(stderr, "  %d [%s]\n", static_cast<int>(t.Tipo), t.Valor.c_str());
      }
      Falhar("instrução aceita com aspa aberta", AInstrucao);
    }
  }
}

// A definition whose body the checks do not read (it runs only when
// called): a view, routine, trigger or event. Its body may hold anything.
bool ComCorpo(std::string_view AInstrucao, TModoSQL AModo, unsigned long AVersao) {
  TLeitorInstrucao leitor(AInstrucao, AModo, AVersao);
  if (!leitor.Proximo().E("CREATE")) return false;
  for (int i = 0; i < 16; ++i) {
    const TSimbolo s = leitor.Proximo();
    if (s.E("VIEW") || s.E("PROCEDURE") || s.E("FUNCTION") || s.E("TRIGGER") || s.E("EVENT"))
      return true;
    if (s.Tipo == TSimbolo::TTipo::Fim) break;
  }
  return false;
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
    LerTudo(AInstrucao, lidaSob, versao, aceita && !ComCorpo(AInstrucao, lidaSob, versao));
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
