#include "IniConteudo.h"

#include <cstdint>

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

}  // namespace

namespace {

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

}  // namespace

std::string TIniConteudo::Dobrar(std::string_view ANome) {
  std::string saida(ANome);
  for (char& c : saida) c = TABELA_DOBRA.Byte[static_cast<unsigned char>(c)];
  return saida;
}

std::string_view TIniConteudo::LimparValor(std::string_view AValor) {
  AValor = Aparar(AValor);
  if (AValor.size() >= 2 && (AValor.front() == '"' || AValor.front() == '\'') &&
      AValor.back() == AValor.front()) {
    AValor = AValor.substr(1, AValor.size() - 2);
  }
  return AValor;
}

TIniConteudo::TIniConteudo(std::string_view ABytes) {
  size_t inicio = 0;
  while (inicio < ABytes.size()) {
    size_t fim = ABytes.find('\n', inicio);
    if (fim == std::string_view::npos) fim = ABytes.size();
    std::string_view linha = ABytes.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    FLinhas.emplace_back(linha);
    inicio = fim + 1;
  }
  Indexar();
}

void TIniConteudo::Indexar() {
  FSecoes.clear();
  FIndice.clear();
  for (size_t i = 0; i < FLinhas.size(); ++i) {
    const std::string& linha = FLinhas[i];
    std::string_view nome;
    if (NomeCabecalho(linha, nome)) {
      FSecoes.push_back({std::string(nome), i, i, {}});
      FIndice.try_emplace(Dobrar(nome), FSecoes.size() - 1);
      continue;
    }
    if (FSecoes.empty() || Aparar(linha).empty()) continue;
    TSecao& secao = FSecoes.back();
    secao.UltimaLinhaOcupada = i;
    const size_t igual = linha.find('=');
    if (igual == std::string::npos || Aparar(linha).front() == ';') continue;
    secao.Entradas.push_back({Dobrar(Aparar(std::string_view(linha).substr(0, igual))), i, igual + 1});
  }
}

std::string TIniConteudo::Serializar() const {
  std::string saida;
  size_t tamanho = 0;
  for (const auto& linha : FLinhas) tamanho += linha.size() + 2;
  saida.reserve(tamanho);
  for (const auto& linha : FLinhas) {
    saida += linha;
    saida += "\r\n";
  }
  return saida;
}

const TIniConteudo::TSecao* TIniConteudo::Secao(std::string_view ANome) const {
  const auto it = FIndice.find(Dobrar(Aparar(ANome)));
  return it == FIndice.end() ? nullptr : &FSecoes[it->second];
}

const TIniConteudo::TEntrada* TIniConteudo::Entrada(std::string_view ASecao,
                                                    std::string_view AChave) const {
  const TSecao* secao = Secao(ASecao);
  if (secao == nullptr) return nullptr;
  const std::string chave = Dobrar(Aparar(AChave));
  for (const auto& entrada : secao->Entradas) {
    if (entrada.ChaveDobrada == chave) return &entrada;
  }
  return nullptr;
}

void TIniConteudo::DefinirValor(std::string_view ASecao, std::string_view AChave,
                                std::string_view AValor) {
  std::string linhaNova(AChave);
  linhaNova += '=';
  linhaNova += AValor;
  if (const TEntrada* entrada = Entrada(ASecao, AChave)) {
    FLinhas[entrada->Linha] = std::move(linhaNova);  // replaced in place
  } else if (const TSecao* secao = Secao(ASecao)) {
    FLinhas.insert(FLinhas.begin() + static_cast<std::ptrdiff_t>(secao->UltimaLinhaOcupada + 1),
                   std::move(linhaNova));
  } else {
    FLinhas.push_back("[" + std::string(ASecao) + "]");
    FLinhas.push_back(std::move(linhaNova));
  }
  Indexar();
}

void TIniConteudo::ApagarSecao(std::string_view ASecao) {
  const std::string nome = Dobrar(Aparar(ASecao));
  std::vector<std::string> restantes;
  restantes.reserve(FLinhas.size());
  bool apagando = false;
  for (auto& linha : FLinhas) {
    std::string_view cabecalho;
    if (NomeCabecalho(linha, cabecalho)) apagando = Dobrar(cabecalho) == nome;
    if (!apagando) restantes.push_back(std::move(linha));
  }
  FLinhas = std::move(restantes);
  Indexar();
}

}  // namespace velmarith
