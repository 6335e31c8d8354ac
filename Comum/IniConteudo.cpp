/*
 * Keeps an INI text's bytes with an index over them and builds edited copies without changing
 * those bytes. The constructor notes a leading UTF-8 mark, and Analisar splits the rest into
 * lines. For each section it records the header line, the last non-blank line and a run of
 * key=value entries whose names and values are views into FBuffer. Lookups go through FIndice,
 * while Serializar, ComValores and SemSecoes walk the lines again and end every line they write
 * with CRLF.
 */
#include "Comum/IniConteudo.h"

#include <algorithm>

namespace velmarith {
namespace {

bool EhBranco(char c) { return c == ' ' || c == '\t'; }

std::string_view Aparar(std::string_view ATexto) {
  while (!ATexto.empty() && EhBranco(ATexto.front())) ATexto.remove_prefix(1);
  while (!ATexto.empty() && EhBranco(ATexto.back())) ATexto.remove_suffix(1);
  return ATexto;
}

// Case folding of one Windows-1252 byte: ASCII letters and the accented ones.
struct TTabelaDobra {
  char Byte[256];
  // Built at compile time: A–Z map to a–z (+32), the other listed bytes move by the offsets shown,
  // and every other byte maps to itself, so folding keeps a text's length.
  constexpr TTabelaDobra() : Byte{} {
    for (int b = 0; b < 256; ++b) {
      int dobrado = b;
      if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        dobrado = b + 32;
      else if (b == 0x8A || b == 0x8C || b == 0x8E)
        dobrado = b + 16;
      else if (b == 0x9F)
        dobrado = 0xFF;
      Byte[b] = static_cast<char>(dobrado);
    }
  }
};
constexpr TTabelaDobra TABELA_DOBRA;

char DobrarByte(char c) { return TABELA_DOBRA.Byte[static_cast<unsigned char>(c)]; }

}  // namespace

std::string TIniConteudo::Dobrar(std::string_view ANome) {
  std::string saida(ANome);
  for (char& c : saida) c = DobrarByte(c);
  return saida;
}

bool TIniConteudo::IguaisSemCaixa(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    if (A[i] != B[i] && DobrarByte(A[i]) != DobrarByte(B[i])) return false;
  }
  return true;
}

size_t TIniConteudo::THashSemCaixa::operator()(std::string_view ANome) const {
  size_t hash = 14695981039346656037ULL;  // FNV-1a over the folded bytes
  for (const char c : ANome)
    hash = (hash ^ static_cast<unsigned char>(DobrarByte(c))) * 1099511628211ULL;
  return hash;
}

std::string_view TIniConteudo::LimparValor(std::string_view AValor) {
  AValor = Aparar(AValor);
  // Only a matching pair of quotes is removed, and only once: "abc' stays, "" becomes empty, a
  // lone quote stays, and a doubly quoted value keeps its inner pair.
  if (AValor.size() >= 2 && (AValor.front() == '"' || AValor.front() == '\'') &&
      AValor.back() == AValor.front()) {
    AValor = AValor.substr(1, AValor.size() - 2);
  }
  return AValor;
}

bool TIniConteudo::NomeCabecalho(std::string_view ALinha, std::string_view& ANome) {
  ALinha = Aparar(ALinha);
  if (ALinha.empty() || ALinha.front() != '[') return false;
  ALinha.remove_prefix(1);
  const size_t fim = ALinha.find(']');
  // An unclosed "[abc" is still a header named abc, text after "]" is ignored, and "[ a ]" names
  // a.
  ANome = Aparar(fim == std::string_view::npos ? ALinha : ALinha.substr(0, fim));
  return true;
}

TIniConteudo::TIniConteudo(std::string ABytes) : FBuffer(std::move(ABytes)) {
  // The mark is kept out of every line: Corpo skips it and NovoBuffer puts it back in front.
  FMarcaUtf8 = std::string_view(FBuffer).starts_with(MARCA_UTF8);
  Analisar();
}

std::string_view TIniConteudo::Corpo() const {
  return std::string_view(FBuffer).substr(FMarcaUtf8 ? MARCA_UTF8.size() : 0);
}

template <typename Funcao>
void TIniConteudo::ParaCadaLinha(Funcao&& ALinha) const {
  const std::string_view bytes = Corpo();
  size_t numero = 0;
  // A last line without a newline is still visited, while a closing newline adds no empty line:
  // "a\nb" and "a\nb\n" both give two lines, and an empty body gives none.
  for (size_t inicio = 0; inicio < bytes.size(); ++numero) {
    size_t fim = bytes.find('\n', inicio);
    if (fim == std::string_view::npos) fim = bytes.size();
    std::string_view linha = bytes.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    ALinha(numero, linha);
  }
}

void TIniConteudo::Analisar() {
  FSecoes.clear();
  FEntradas.clear();
  FIndice.clear();
  FIndice.reserve(FBuffer.size() / 128 + 8);  // a task section is a few hundred bytes
  ParaCadaLinha([&](size_t ANumero, std::string_view ALinha) {
    std::string_view nome;
    if (NomeCabecalho(ALinha, nome)) {
      // A repeated section is still recorded, but FIndice keeps the first, so lookups and
      // ComValores never see the later one. UltimaLinhaOcupada starts at the header, so keys added
      // to an empty section follow the header.
      const bool primeira = FIndice.try_emplace(nome, FSecoes.size()).second;  // the first wins
      FSecoes.push_back({nome, ANumero, ANumero, FEntradas.size(), 0, primeira});
      return;
    }
    const std::string_view aparada = Aparar(ALinha);
    // Lines before the first header and blank lines are skipped and leave UltimaLinhaOcupada
    // unchanged.
    if (FSecoes.empty() || aparada.empty()) return;
    TSecao& secao = FSecoes.back();
    // This is set before the '=' and ';' tests, so comments and lines without '=' also count as
    // occupied and new keys go after them.
    secao.UltimaLinhaOcupada = ANumero;
    const size_t igual = ALinha.find('=');
    if (igual == std::string_view::npos || aparada.front() == ';') return;
    // The key is trimmed and the value kept raw for LimparValor. Entries are appended only to the
    // last section, so each section's entries form one run in FEntradas.
    FEntradas.push_back({Aparar(ALinha.substr(0, igual)), ALinha.substr(igual + 1), ANumero});
    ++secao.QuantidadeEntradas;
  });
}

std::string TIniConteudo::NovoBuffer(size_t AExtra) const {
  std::string saida;
  saida.reserve(FBuffer.size() + FBuffer.size() / 32 + AExtra);  // room for CRs added to LF lines
  if (FMarcaUtf8) saida += MARCA_UTF8;
  return saida;
}

std::string TIniConteudo::Serializar() const {
  std::string saida = NovoBuffer(0);
  // Lines ending in a bare LF come back with CRLF, and a last line without a newline gains one.
  ParaCadaLinha([&](size_t, std::string_view ALinha) {
    saida += ALinha;
    saida += "\r\n";
  });
  return saida;
}

const TIniConteudo::TSecao* TIniConteudo::Secao(std::string_view ANome) const {
  const auto it = FIndice.find(Aparar(ANome));
  return it == FIndice.end() ? nullptr : &FSecoes[it->second];
}

const TIniConteudo::TEntrada* TIniConteudo::Entrada(std::string_view ASecao,
                                                    std::string_view AChave) const {
  const TSecao* secao = Secao(ASecao);
  if (secao == nullptr) return nullptr;
  AChave = Aparar(AChave);
  for (const auto& entrada : Entradas(*secao)) {
    if (IguaisSemCaixa(entrada.Chave, AChave)) return &entrada;
  }
  return nullptr;
}

std::string TIniConteudo::ComValores(
    std::string_view ASecao,
    const std::vector<std::pair<std::string, std::string>>& AValores) const {
  const TSecao* secao = Secao(ASecao);
  // What each existing line becomes, and the lines added to the section.
  std::unordered_map<size_t, size_t> trocas;  // line -> index in AValores
  std::vector<size_t> novas;
  size_t extra = ASecao.size() + 4;
  for (size_t i = 0; i < AValores.size(); ++i) {
    const std::string_view chave = Aparar(AValores[i].first);
    extra += AValores[i].first.size() + AValores[i].second.size() + 3;
    const TEntrada* entrada = nullptr;
    if (secao != nullptr) {
      // Only the first matching key of the first section of that name is replaced. An existing key
      // named twice in AValores takes the later value, because trocas is overwritten.
      for (const auto& e : Entradas(*secao)) {
        if (IguaisSemCaixa(e.Chave, chave)) {
          entrada = &e;
          break;
        }
      }
    }
    if (entrada != nullptr) {
      trocas[entrada->Linha] = i;
      continue;
    }
    // A key named twice in one change: the later value, at the first place.
    const auto igual = std::find_if(novas.begin(), novas.end(), [&](size_t j) {
      return IguaisSemCaixa(Aparar(AValores[j].first), chave);
    });
    if (igual != novas.end())
      *igual = i;
    else
      novas.push_back(i);
  }

  std::string saida = NovoBuffer(extra);
  auto linhaDeValor = [&](size_t i) {
    // Keys and values are written as given, with no quoting or line-break handling.
    saida += AValores[i].first;
    saida += '=';
    saida += AValores[i].second;
    saida += "\r\n";
  };
  ParaCadaLinha([&](size_t ANumero, std::string_view ALinha) {
    const auto troca = trocas.find(ANumero);
    if (troca != trocas.end()) {
      linhaDeValor(troca->second);
    } else {
      saida += ALinha;
      saida += "\r\n";
    }
    if (secao != nullptr && ANumero == secao->UltimaLinhaOcupada) {
      for (const size_t i : novas) linhaDeValor(i);
    }
  });
  // A missing section goes at the end, with its header as named and no blank line before it.
  if (secao == nullptr) {
    saida += '[';
    saida += ASecao;
    saida += "]\r\n";
    for (const size_t i : novas) linhaDeValor(i);
  }
  return saida;
}

std::string TIniConteudo::SemSecoes(const std::vector<std::string>& ASecoes) const {
  // Erasing every entry of a long history names many sections at once.
  std::unordered_map<std::string_view, bool, THashSemCaixa, TIgualSemCaixa> apagar;
  for (const auto& nome : ASecoes) apagar.emplace(Aparar(nome), true);
  std::string saida = NovoBuffer(0);
  bool apagando = false;
  ParaCadaLinha([&](size_t, std::string_view ALinha) {
    std::string_view cabecalho;
    // Every header is tested, so every section with a deleted name goes, not only the first, and
    // deleting stops at the next header that is kept; lines before the first header are always
    // kept.
    if (NomeCabecalho(ALinha, cabecalho)) apagando = apagar.contains(cabecalho);
    if (apagando) return;
    saida += ALinha;
    saida += "\r\n";
  });
  return saida;
}

}  // namespace velmarith
