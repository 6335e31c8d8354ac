/*
 * Parses folder listings sent by file-transfer servers into TArquivoRemoto entries. Long-format
 * lines are split on whitespace, MLSD lines are split into facts and a name, and S3 ListObjectsV2
 * answers are scanned by plain string search with no XML parser. Sizes must pass a digits-only
 * check before conversion. XML text has its five predefined entities replaced after extraction, so
 * a key is compared with the prefix only in its unescaped form.
 */
#include "Remoto/ListagemRemota.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace velmarith::remoto {
namespace {

// Only 1 to 18 ASCII digits pass: no sign and no spaces. The largest value,
// 999,999,999,999,999,999, fits int64_t, so stoll can neither throw nor overflow. "1234" gives
// 1234; "-5" and "12a" give false and leave AValor untouched.
bool Tamanho(const std::string& ATexto, int64_t& AValor) {
  if (ATexto.empty() || ATexto.size() > 18 ||
      !std::all_of(ATexto.begin(), ATexto.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  AValor = std::stoll(ATexto);
  return true;
}

std::string Minusculas(std::string ATexto) {
  std::transform(ATexto.begin(), ATexto.end(), ATexto.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ATexto;
}

}  // namespace

bool LerLinhaLonga(const std::string& ALinha, TArquivoRemoto& AArquivo) {
  if (ALinha.empty() || ALinha[0] != '-') return false;  // files only
  std::istringstream campos(ALinha);
  std::string campo;
  int64_t tamanho = -1;
  // The first eight fields are mode, links, owner, group, size, month, day and time; field 4 must
  // be a size.
  for (int i = 0; i < 8; ++i) {
    if (!(campos >> campo)) return false;
    if (i == 4 && !Tamanho(campo, tamanho)) return false;
  }
  std::string resto;
  std::getline(campos, resto);
  // After field 8 the stream stands on the separator, so only one space is dropped. "... 19:53 my
  // file" gives "my file", while a tab separator or a line with no name fails.
  if (resto.size() < 2 || resto[0] != ' ') return false;
  AArquivo.Nome = resto.substr(1);
  AArquivo.Tamanho = tamanho;
  return true;
}

bool LerLinhaMlsd(const std::string& ALinha, TArquivoRemoto& AArquivo) {
  // The facts end at the first space; the name is everything after it.
  const auto espaco = ALinha.find(' ');
  // At least one character must follow the space, or there is no name.
  if (espaco == std::string::npos || espaco + 1 >= ALinha.size()) return false;
  bool arquivo = false;
  int64_t tamanho = -1;
  std::istringstream fatos(ALinha.substr(0, espaco));
  for (std::string fato; std::getline(fatos, fato, ';');) {
    const auto igual = fato.find('=');
    if (igual == std::string::npos) continue;
    const std::string nome = Minusculas(fato.substr(0, igual)), valor = fato.substr(igual + 1);
    // A later type fact overrides an earlier one; "type=dir" or "type=cdir" make the line
    // rejected.
    if (nome == "type") arquivo = Minusculas(valor) == "file";
    // A malformed size keeps the line, with the size unknown (-1), even if an earlier size fact
    // was valid.
    if (nome == "size" && !Tamanho(valor, tamanho)) tamanho = -1;
  }
  if (!arquivo) return false;
  AArquivo.Nome = ALinha.substr(espaco + 1);
  AArquivo.Tamanho = tamanho;
  return true;
}

TPaginaS3 LerPaginaS3(const std::string& AResposta, const std::string& APrefixo) {
  TPaginaS3 pagina;
  for (size_t pos = AResposta.find("<Contents>"); pos != std::string::npos;
       pos = AResposta.find("<Contents>", pos + 1)) {
    const size_t fim = AResposta.find("</Contents>", pos);
    const std::string item =
        AResposta.substr(pos, fim == std::string::npos ? std::string::npos : fim - pos);
    TArquivoRemoto arquivo;
    const std::string chave = DesfazerEntidadesXml(ElementoXml(item, "Key"));
    // The prefix is compared after unescaping, so "a&amp;b/x" under the prefix "a&b/" gives the
    // name "x".
    if (!chave.starts_with(APrefixo)) continue;
    arquivo.Nome = chave.substr(APrefixo.size());
    // A missing or non-numeric Size keeps the entry with TArquivoRemoto's default size.
    try {
      arquivo.Tamanho = std::stoll(ElementoXml(item, "Size"));
    } catch (...) {
    }
    pagina.Arquivos.push_back(arquivo);
  }
  if (ElementoXml(AResposta, "IsTruncated") == "true")
    pagina.Continuacao = DesfazerEntidadesXml(ElementoXml(AResposta, "NextContinuationToken"));
  return pagina;
}

std::string ElementoXml(const std::string& AXml, const std::string& ANome, size_t ADe) {
  const auto inicio = AXml.find("<" + ANome + ">", ADe);
  if (inicio == std::string::npos) return "";
  // The 2 skips the "<" and ">" around the name.
  const auto de = inicio + ANome.size() + 2;
  const auto fim = AXml.find("</" + ANome + ">", de);
  return fim == std::string::npos ? "" : AXml.substr(de, fim - de);
}

std::string DesfazerEntidadesXml(const std::string& ATexto) {
  static const std::pair<const char*, char> entidades[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string resultado;
  // The input is scanned once and replaced text is never rescanned: "&amp;lt;" becomes "&lt;", not
  // "<". Numeric references such as "&#38;" are kept as they are.
  for (size_t i = 0; i < ATexto.size();) {
    bool trocou = false;
    if (ATexto[i] == '&') {
      for (const auto& [nome, c] : entidades) {
        if (ATexto.compare(i, std::char_traits<char>::length(nome), nome) == 0) {
          resultado += c;
          i += std::char_traits<char>::length(nome);
          trocou = true;
          break;
        }
      }
    }
    if (!trocou) resultado += ATexto[i++];
  }
  return resultado;
}

}  // namespace velmarith::remoto
