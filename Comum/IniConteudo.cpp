#include "IniConteudo.h"

namespace velmarith {
namespace {

bool EhBranco(char c) { return c == ' ' || c == '\t'; }

std::string_view Aparar(std::string_view ATexto) {
  while (!ATexto.empty() && EhBranco(ATexto.front())) ATexto.remove_prefix(1);
  while (!ATexto.empty() && EhBranco(ATexto.back())) ATexto.remove_suffix(1);
  return ATexto;
}

// The section name of a header line, or false when the line is no header.
bool NomeCabecalho(std::string_view ALinha, std::string_view& ANome) {
  ALinha = Aparar(ALinha);
  if (ALinha.empty() || ALinha.front() != '[') return false;
  ALinha.remove_prefix(1);
  const size_t fim = ALinha.find(']');
  ANome = Aparar(fim == std::string_view::npos ? ALinha : ALinha.substr(0, fim));
  return true;
}

// Case folding of one Windows-1252 byte: ASCII letters and the accented ones.
struct TTabelaDobra {
  char Byte[256];
  constexpr TTabelaDobra() : Byte{} {
    for (int b = 0; b < 256; ++b) {
      int dobrado = b;
      if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) dobrado = b + 32;
      else if (b == 0x8A || b == 0x8C || b == 0x8E) dobrado = b + 16;
      else if (b == 0x9F) dobrado = 0xFF;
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
  for (const char c : ANome) hash = (hash ^ static_cast<unsigned char>(DobrarByte(c))) * 1099511628211ULL;
  return hash;
}

std::string_view TIniConteudo::LimparValor(std::string_view AValor) {
  AValor = Aparar(AValor);
  if (AValor.size() >= 2 && (AValor.front() == '"' || AValor.front() == '\'') &&
      AValor.back() == AValor.front()) {
    AValor = AValor.substr(1, AValor.size() - 2);
  }
  return AValor;
}

TIniConteudo::TIniConteudo(std::string ABytes) : FBuffer(std::move(ABytes)) { Analisar(); }

std::vector<std::string_view> TIniConteudo::Linhas() const {
  std::vector<std::string_view> linhas;
  const std::string_view bytes = FBuffer;
  for (size_t inicio = 0; inicio < bytes.size();) {
    size_t fim = bytes.find('\n', inicio);
    if (fim == std::string_view::npos) fim = bytes.size();
    std::string_view linha = bytes.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    linhas.push_back(linha);
    inicio = fim + 1;
  }
  return linhas;
}

void TIniConteudo::Analisar() {
  FSecoes.clear();
  FEntradas.clear();
  FIndice.clear();
  FIndice.reserve(FBuffer.size() / 128 + 8);  // a task section is a few hundred bytes
  const std::string_view bytes = FBuffer;
  size_t numero = 0;
  for (size_t inicio = 0; inicio < bytes.size(); ++numero) {
    size_t fim = bytes.find('\n', inicio);
    if (fim == std::string_view::npos) fim = bytes.size();
    std::string_view linha = bytes.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);

    std::string_view nome;
    if (NomeCabecalho(linha, nome)) {
      const bool primeira = FIndice.try_emplace(nome, FSecoes.size()).second;  // the first wins
      FSecoes.push_back({nome, numero, numero, FEntradas.size(), 0, primeira});
      continue;
    }
    const std::string_view aparada = Aparar(linha);
    if (FSecoes.empty() || aparada.empty()) continue;
    TSecao& secao = FSecoes.back();
    secao.UltimaLinhaOcupada = numero;
    const size_t igual = linha.find('=');
    if (igual == std::string_view::npos || aparada.front() == ';') continue;
    FEntradas.push_back({Aparar(linha.substr(0, igual)), linha.substr(igual + 1), numero});
    ++secao.QuantidadeEntradas;
  }
}

std::string TIniConteudo::Serializar() const {
  const auto linhas = Linhas();
  std::string saida;
  saida.reserve(FBuffer.size() + linhas.size() + 2);
  for (const auto linha : linhas) {
    saida += linha;
    saida += "\r\n";
  }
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

void TIniConteudo::TrocarLinhas(size_t AInicio, size_t AFim, const std::vector<std::string>& ANovas) {
  const auto linhas = Linhas();
  std::string novo;
  novo.reserve(FBuffer.size() + 64);
  auto acrescentar = [&](std::string_view ALinha) {
    novo += ALinha;
    novo += "\r\n";
  };
  for (size_t i = 0; i < AInicio; ++i) acrescentar(linhas[i]);
  for (const auto& linha : ANovas) acrescentar(linha);
  for (size_t i = AFim; i < linhas.size(); ++i) acrescentar(linhas[i]);
  FBuffer = std::move(novo);
  Analisar();
}

void TIniConteudo::DefinirValor(std::string_view ASecao, std::string_view AChave,
                                std::string_view AValor) {
  std::string linhaNova(AChave);
  linhaNova += '=';
  linhaNova += AValor;
  if (const TEntrada* entrada = Entrada(ASecao, AChave)) {
    TrocarLinhas(entrada->Linha, entrada->Linha + 1, {linhaNova});  // replaced in place
  } else if (const TSecao* secao = Secao(ASecao)) {
    TrocarLinhas(secao->UltimaLinhaOcupada + 1, secao->UltimaLinhaOcupada + 1, {linhaNova});
  } else {
    const size_t total = Linhas().size();
    TrocarLinhas(total, total, {"[" + std::string(ASecao) + "]", linhaNova});
  }
}

void TIniConteudo::ApagarSecao(std::string_view ASecao) {
  ASecao = Aparar(ASecao);
  std::string novo;
  novo.reserve(FBuffer.size());
  bool apagando = false;
  for (const auto linha : Linhas()) {
    std::string_view cabecalho;
    if (NomeCabecalho(linha, cabecalho)) apagando = IguaisSemCaixa(cabecalho, ASecao);
    if (apagando) continue;
    novo += linha;
    novo += "\r\n";
  }
  FBuffer = std::move(novo);
  Analisar();
}

}  // namespace velmarith
