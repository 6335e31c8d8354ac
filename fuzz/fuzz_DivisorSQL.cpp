// The statement splitter against any text, fed in pieces of sizes the input
// chooses, compared with a plain whole-text split written here from the
// rules of DivisorSQL.h. The two must give the same statements, on the same
// lines, and fail on the same texts: a statement cut elsewhere (inside a
// quote, a name, a comment) or cut differently depending on where a piece
// ended is a way to smuggle text past the restore's checks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Plataforma/Erros.h"
#include "Restauracao/DivisorSQL.h"
#include "fuzz/ModoSessao.h"

using velmarith::TDivisorSQL;
using velmarith::TModoSQL;

namespace {

using TInstrucoes = std::vector<std::pair<std::string, uint64_t>>;

bool Branco(char AC) { return AC == ' ' || AC == '\t' || AC == '\n' || AC == '\r' || AC == '\f'; }

// The rules of the header, applied to the whole text at once.
std::optional<TInstrucoes> DividirReferencia(std::string_view T, TModoSQL AModo) {
  enum { Codigo, Aspas, Linha, Bloco } estado = Codigo;
  const size_t n = T.size(), nenhum = std::string_view::npos;
  std::string delimitador = ";";
  char aspa = 0;
  bool condicional = false;
  size_t inicio = nenhum;  // first code of the statement
  TInstrucoes saida;
  auto entregar = [&](size_t AFim) {
    const std::string_view instrucao = T.substr(inicio, AFim - inicio);
    uint64_t linha = 1;
    for (size_t p = 0; p < inicio; ++p) linha += T[p] == '\n';
    saida.emplace_back(std::string(instrucao), linha);
    if (auto modo = fuzz::ModoDepois(instrucao)) AModo = *modo;
  };
  size_t i = 0;
  while (i < n) {
    const char c = T[i];
    if (estado == Aspas) {
      const bool escapes = aspa == '\'' || (aspa == '"' && !AModo.AspasNome);
      if (c == '\\' && escapes && !AModo.SemEscapes) {
        i += 2;
        continue;
      }
      if (c == aspa) estado = Codigo;
      ++i;
      continue;
    }
    if (estado == Linha) {
      if (c == '\n') estado = Codigo;
      ++i;
      continue;
    }
    if (estado == Bloco) {
      if (T.substr(i, 2) == "*/") {
        estado = Codigo;
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    if (inicio == nenhum && !condicional) {
      const size_t fim = T.find('\n', i);
      const std::string_view linha = T.substr(i, fim == nenhum ? nenhum : fim - i);
      if (linha.size() >= 10 && fuzz::ComecaSemCaixa(linha, "DELIMITER") && Branco(linha[9])) {
        size_t p = 10;
        while (p < linha.size() && Branco(linha[p])) ++p;
        size_t q = p;
        while (q < linha.size() && !Branco(linha[q])) ++q;
        if (q == p) return std::nullopt;
        delimitador = linha.substr(p, q - p);
        i += linha.size();
        continue;
      }
    }
    if (!condicional && T.substr(i, delimitador.size()) == delimitador) {
      if (inicio != nenhum) entregar(i);
      inicio = nenhum;
      i += delimitador.size();
      continue;
    }
    if (Branco(c)) {
      ++i;
      continue;
    }
    if (c == '#' ||
        (T.substr(i, 2) == "--" && (i + 2 == n || static_cast<unsigned char>(T[i + 2]) <= ' '))) {
      estado = Linha;
      i += c == '#' ? 1 : 2;
      continue;
    }
    if (T.substr(i, 2) == "/*") {
      if (T.substr(i, 3) != "/*!" && T.substr(i, 4) != "/*M!") {
        estado = Bloco;
        i += 2;
        continue;
      }
      condicional = true;
    } else if (condicional && T.substr(i, 2) == "*/") {
      condicional = false;
      i += 2;
      continue;
    } else if (c == '\'' || c == '"' || c == '`') {
      estado = Aspas;
      aspa = c;
    }
    if (inicio == nenhum) inicio = i;
    ++i;
  }
  if (estado == Aspas || estado == Bloco || condicional) return std::nullopt;
  if (inicio != nenhum) entregar(n);
  return saida;
}

[[noreturn]] void Divergir(const char* AMotivo, size_t AIndice) {
  std::fprintf(stderr, "divisor e referência divergem: %s (instrução %zu)\n", AMotivo, AIndice);
  std::abort();
}

}  // namespace

// Input: one byte of options (mode, piece sizes), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  if (ATamanho == 0) return 0;
  const uint8_t opcoes = ADados[0];
  const std::string_view texto(reinterpret_cast<const char*>(ADados) + 1, ATamanho - 1);
  TModoSQL modo;
  modo.SemEscapes = (opcoes & 1) != 0;
  modo.AspasNome = (opcoes & 2) != 0;

  TInstrucoes obtidas;
  bool falhou = false;
  TDivisorSQL* divisorAtual = nullptr;
  TDivisorSQL divisor([&](std::string_view AInstrucao, uint64_t ALinha) {
    obtidas.emplace_back(std::string(AInstrucao), ALinha);
    if (auto novo = fuzz::ModoDepois(AInstrucao)) divisorAtual->AjustarModo(*novo);
  });
  divisorAtual = &divisor;
  divisor.AjustarModo(modo);
  try {
    // Pieces of 1 to 64 bytes, from a sequence the options byte seeds.
    uint32_t sorteio = opcoes * 2654435761u + 1;
    for (size_t p = 0; p < texto.size();) {
      sorteio = sorteio * 1103515245u + 12345u;
      const size_t tamanho = (opcoes & 4) ? texto.size() : 1 + (sorteio >> 16) % 64;
      divisor.Alimentar(texto.substr(p, tamanho));
      p += tamanho;
    }
    divisor.Terminar();
  } catch (const velmarith::EvmErro&) {
    falhou = true;
  }

  const auto esperadas = DividirReferencia(texto, modo);
  if (falhou != !esperadas)
    Divergir(falhou ? "só o divisor recusou" : "só a referência recusou", 0);
  if (falhou) return 0;
  if (obtidas.size() != esperadas->size()) Divergir("número de instruções", obtidas.size());
  for (size_t i = 0; i < obtidas.size(); ++i) {
    if (obtidas[i].first != (*esperadas)[i].first) Divergir("texto", i);
    if (obtidas[i].second != (*esperadas)[i].second) Divergir("linha", i);
  }
  return 0;
}
