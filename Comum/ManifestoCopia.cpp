/*
 * Writes a copy manifest as text and reads it back strictly: a version line, five "name TAB value"
 * header fields, a blank line, then one line per item with nine TAB-separated fields. Text fields
 * pass through a backslash escape, so none of their TAB, LF or CR bytes can split a field or a
 * line. Reading throws EvmErro naming the one-based line at any deviation, checking numbers,
 * modes, copy names and paths as it goes. ItemMudou compares the recorded metadata of two items.
 */
#include "Comum/ManifestoCopia.h"

#include <charconv>
#include <unordered_set>

#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

constexpr std::string_view CABECALHO = "velmarith-manifesto 1";
constexpr const char* CAMPOS[] = {"tipo", "momento", "tarefa", "completa", "anterior"};
// Must match the nine fields that EscreverManifesto writes for each item and that LerItem reads,
// in the same order.
constexpr size_t CAMPOS_ITEM = 9;

void Escapar(std::string& ASaida, std::string_view ATexto) {
  // Each byte is mapped on its own, so the three bytes "a", TAB, "b" become "a", backslash, "t",
  // "b", which Desescapar turns back.
  for (char c : ATexto) {
    switch (c) {
      case '\\':
        ASaida += "\\\\";
        break;
      case '\t':
        ASaida += "\\t";
        break;
      case '\n':
        ASaida += "\\n";
        break;
      case '\r':
        ASaida += "\\r";
        break;
      default:
        ASaida += c;
    }
  }
}

template <typename T>
void EscreverNumero(std::string& ASaida, T AValor, int ABase = 10) {
  // 32 bytes hold any 64-bit value: up to 20 decimal digits plus a sign, or 22 octal digits.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, AValor, ABase);
  ASaida.append(buf, r.ptr);
}

[[noreturn]] void Recusar(size_t ALinha, const std::string& AMotivo) {
  throw EvmErro("Manifesto da cópia inválido na linha " + std::to_string(ALinha) + ": " + AMotivo);
}

// Undoes Escapar; a backslash before anything else, a raw TAB, LF or CR
// and a NUL are not in the form.
std::string Desescapar(std::string_view ATexto, size_t ALinha) {
  std::string r;
  r.reserve(ATexto.size());
  for (size_t i = 0; i < ATexto.size(); ++i) {
    char c = ATexto[i];
    if (c == '\r' || c == '\t' || c == '\0')
      Recusar(ALinha, "caractere de controle fora de escape");
    if (c != '\\') {
      r += c;
      continue;
    }
    // The index moves onto the byte after the backslash, so a text ending in a lone backslash is
    // refused here.
    if (++i == ATexto.size()) Recusar(ALinha, "\"\\\" no fim do texto");
    switch (ATexto[i]) {
      case '\\':
        r += '\\';
        break;
      case 't':
        r += '\t';
        break;
      case 'n':
        r += '\n';
        break;
      case 'r':
        r += '\r';
        break;
      default:
        Recusar(ALinha, std::string("escape desconhecido \"\\") + ATexto[i] + "\"");
    }
  }
  return r;
}

template <typename T>
T LerNumero(std::string_view ATexto, size_t ALinha, const char* ACampo, int ABase = 10) {
  T valor{};
  auto fim = ATexto.data() + ATexto.size();
  auto r = std::from_chars(ATexto.data(), fim, valor, ABase);
  // The empty check and the end check together refuse "", "12x" and " 12"; overflow also shows up
  // in r.ec. With ABase 8, "644" gives 420.
  if (ATexto.empty() || r.ec != std::errc() || r.ptr != fim)
    Recusar(ALinha,
            std::string("número inválido em ") + ACampo + ": \"" + std::string(ATexto) + "\"");
  return valor;
}

// A copy's name as manifests give it: a bare name beside this copy.
void ConferirNomeCopia(const std::string& ANome, size_t ALinha, const char* ACampo) {
  // Only a single path component passes: "a/b", ".." and "" are all refused.
  if (ANome.empty() || ANome == ".." || ANome.find('/') != std::string::npos ||
      ANome.find('\0') != std::string::npos)
    Recusar(ALinha, std::string("nome de cópia inválido em ") + ACampo + ": \"" + ANome + "\"");
}

void ConferirCaminho(const std::string& ACaminho, size_t ALinha) {
  if (ACaminho.empty() || ACaminho.front() == '/' || ACaminho.find('\0') != std::string::npos)
    Recusar(ALinha, "caminho inválido: \"" + ACaminho + "\"");
  size_t inicio = 0;
  // The loop runs one more round for the part after the last "/". "a/b" checks "a" and "b", while
  // "a/" and "a//b" fail on an empty part.
  while (inicio <= ACaminho.size()) {
    size_t fim = ACaminho.find('/', inicio);
    if (fim == std::string::npos) fim = ACaminho.size();
    std::string_view parte(ACaminho.data() + inicio, fim - inicio);
    if (parte.empty() || parte == "." || parte == "..")
      Recusar(ALinha, "caminho inválido: \"" + ACaminho + "\"");
    inicio = fim + 1;
  }
}

// Empty parts are kept, and at least one part is always returned: "" gives {""} and "x" followed
// by a TAB gives {"x", ""}, so field counts are exact.
std::vector<std::string_view> Dividir(std::string_view ALinha, char ASeparador) {
  std::vector<std::string_view> partes;
  size_t inicio = 0;
  for (;;) {
    size_t fim = ALinha.find(ASeparador, inicio);
    if (fim == std::string_view::npos) {
      partes.push_back(ALinha.substr(inicio));
      return partes;
    }
    partes.push_back(ALinha.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
}

bool MomentoValido(std::string_view AMomento) {
  // Checks shape only: fifteen bytes, an underscore at index 8 and decimal digits everywhere else.
  if (AMomento.size() != 15 || AMomento[8] != '_') return false;
  for (size_t i = 0; i < AMomento.size(); ++i)
    if (i != 8 && (AMomento[i] < '0' || AMomento[i] > '9')) return false;
  return true;
}

void LerCabecalho(TManifestoCopia& AManifesto, const std::vector<std::string_view>& ALinhas,
                  size_t& AIndice) {
  std::string valores[std::size(CAMPOS)];
  bool lido[std::size(CAMPOS)] = {};
  // Fields may come in any order, each exactly once. The loop stops on the blank line and leaves
  // AIndice on it for the caller.
  for (; AIndice < ALinhas.size() && !ALinhas[AIndice].empty(); ++AIndice) {
    size_t linha = AIndice + 1;
    // Only the first TAB splits name from value; a raw TAB later in the value is then refused by
    // Desescapar.
    auto tab = ALinhas[AIndice].find('\t');
    if (tab == std::string_view::npos) Recusar(linha, "campo sem valor");
    auto nome = ALinhas[AIndice].substr(0, tab);
    size_t k = 0;
    while (k < std::size(CAMPOS) && nome != CAMPOS[k]) ++k;
    if (k == std::size(CAMPOS)) Recusar(linha, "campo desconhecido \"" + std::string(nome) + "\"");
    if (lido[k]) Recusar(linha, "campo repetido \"" + std::string(nome) + "\"");
    lido[k] = true;
    valores[k] = Desescapar(ALinhas[AIndice].substr(tab + 1), linha);
  }
  size_t linha = AIndice + 1;
  if (AIndice == ALinhas.size()) Recusar(linha, "falta a linha vazia após o cabeçalho");
  for (size_t k = 0; k < std::size(CAMPOS); ++k)
    if (!lido[k]) Recusar(linha, std::string("falta o campo \"") + CAMPOS[k] + "\"");
  const std::string& tipo = valores[0];
  // The text is checked against the three accepted names before LerTipoExecucao converts it.
  if (tipo != EXECUCAO_COMPLETA && tipo != EXECUCAO_INCREMENTAL && tipo != EXECUCAO_DIFERENCIAL)
    Recusar(linha, "tipo de execução desconhecido \"" + tipo + "\"");
  AManifesto.Tipo = LerTipoExecucao(tipo);
  if (!MomentoValido(valores[1])) Recusar(linha, "momento inválido \"" + valores[1] + "\"");
  AManifesto.Momento = valores[1];
  AManifesto.Tarefa = valores[2];
  ConferirNomeCopia(valores[3], linha, "completa");
  AManifesto.Completa = valores[3];
  // A full run was compared with nothing; any other run with one copy.
  if (AManifesto.Tipo == TTipoExecucao::Completa) {
    if (!valores[4].empty()) Recusar(linha, "cópia completa com anterior");
  } else {
    ConferirNomeCopia(valores[4], linha, "anterior");
  }
  AManifesto.Anterior = valores[4];
}

TItemManifesto LerItem(std::string_view ATexto, size_t ALinha) {
  auto campos = Dividir(ATexto, '\t');
  if (campos.size() != CAMPOS_ITEM)
    Recusar(ALinha, "item com " + std::to_string(campos.size()) + " campos em vez de " +
                        std::to_string(CAMPOS_ITEM));
  TItemManifesto item;
  if (campos[0] != "d" && campos[0] != "f" && campos[0] != "l")
    Recusar(ALinha, "tipo de item desconhecido \"" + std::string(campos[0]) + "\"");
  item.Tipo = campos[0][0];
  item.Tamanho = LerNumero<uint64_t>(campos[1], ALinha, "tamanho");
  item.Modificado = LerNumero<int64_t>(campos[2], ALinha, "mtime");
  item.Alterado = LerNumero<int64_t>(campos[3], ALinha, "ctime");
  item.Inode = LerNumero<uint64_t>(campos[4], ALinha, "inode");
  item.Dispositivo = LerNumero<uint64_t>(campos[5], ALinha, "dispositivo");
  item.Modo = LerNumero<uint32_t>(campos[6], ALinha, "modo", 8);
  if (item.Modo > 07777) Recusar(ALinha, "modo inválido \"" + std::string(campos[6]) + "\"");
  item.Copia = Desescapar(campos[7], ALinha);
  ConferirNomeCopia(item.Copia, ALinha, "copia");
  item.Caminho = Desescapar(campos[8], ALinha);
  ConferirCaminho(item.Caminho, ALinha);
  return item;
}

}  // namespace

std::string EscreverManifesto(const TManifestoCopia& AManifesto) {
  std::string s;
  s.reserve(160 + AManifesto.Itens.size() * 100);
  s += CABECALHO;
  s += "\ntipo\t";
  s += EscreverTipoExecucao(AManifesto.Tipo);
  s += "\nmomento\t";
  // Momento is written without escaping; the reader accepts only digits and "_" there.
  s += AManifesto.Momento;
  s += "\ntarefa\t";
  Escapar(s, AManifesto.Tarefa);
  s += "\ncompleta\t";
  Escapar(s, AManifesto.Completa);
  s += "\nanterior\t";
  Escapar(s, AManifesto.Anterior);
  // The blank line ends the header even with no items, so the text always ends in LF, as
  // LerManifesto requires.
  s += "\n\n";
  for (const auto& item : AManifesto.Itens) {
    s += item.Tipo;
    s += '\t';
    EscreverNumero(s, item.Tamanho);
    s += '\t';
    EscreverNumero(s, item.Modificado);
    s += '\t';
    EscreverNumero(s, item.Alterado);
    s += '\t';
    EscreverNumero(s, item.Inode);
    s += '\t';
    EscreverNumero(s, item.Dispositivo);
    s += '\t';
    EscreverNumero(s, item.Modo, 8);
    s += '\t';
    Escapar(s, item.Copia);
    s += '\t';
    Escapar(s, item.Caminho);
    s += '\n';
  }
  return s;
}

TManifestoCopia LerManifesto(std::string_view ATexto) {
  // Every line ends in LF: a text cut short is refused, not read as fewer
  // items.
  if (ATexto.empty() || ATexto.back() != '\n') {
    // The line count is reported as the line where the text stops: "a\nb" gives 2.
    auto linhas = ATexto.empty() ? size_t{1} : Dividir(ATexto, '\n').size();
    Recusar(linhas, "texto sem fim de linha");
  }
  // Dropping the final LF keeps Dividir from adding an empty part after it.
  auto linhas = Dividir(ATexto.substr(0, ATexto.size() - 1), '\n');
  if (linhas[0] != CABECALHO)
    Recusar(1, "cabeçalho ou versão desconhecidos \"" + std::string(linhas[0]) + "\"");
  TManifestoCopia m;
  size_t i = 1;
  LerCabecalho(m, linhas, i);
  // i was left on the blank line, which LerCabecalho requires to exist, so primeiro is at most
  // linhas.size() and the reserve below cannot underflow.
  size_t primeiro = ++i;
  m.Itens.reserve(linhas.size() - primeiro);
  for (; i < linhas.size(); ++i) m.Itens.push_back(LerItem(linhas[i], i + 1));
  // The set holds views into the strings of m.Itens. Nothing is added to m.Itens while the set
  // lives, so the views stay valid.
  std::unordered_set<std::string_view> caminhos(m.Itens.size());
  for (size_t k = 0; k < m.Itens.size(); ++k)
    if (!caminhos.insert(m.Itens[k].Caminho).second)
      Recusar(primeiro + k + 1, "caminho repetido \"" + m.Itens[k].Caminho + "\"");
  return m;
}

bool ItemMudou(const TItemManifesto& AAntes, const TItemManifesto& AAgora) {
  // Mode, copy name and path are not compared, so a change to permissions alone does not count as
  // a change.
  return AAntes.Tipo != AAgora.Tipo || AAntes.Tamanho != AAgora.Tamanho ||
         AAntes.Modificado != AAgora.Modificado || AAntes.Alterado != AAgora.Alterado ||
         AAntes.Inode != AAgora.Inode || AAntes.Dispositivo != AAgora.Dispositivo;
}

}  // namespace velmarith
