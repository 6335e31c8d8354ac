#include "Remoto/ListagemRemota.h"

#include <sstream>

namespace velmarith::remoto {
namespace {

// One line of an SFTP long listing: eight fields, then a blank and the name.
bool LerLinhaLonga(const std::string& ALinha, TArquivoRemoto& AArquivo) {
  if (ALinha.empty() || ALinha[0] != '-') return false;  // files only
  std::istringstream campos(ALinha);
  std::string campo;
  for (int i = 0; i < 8; ++i) {
    if (!(campos >> campo)) return false;
    if (i == 4) {
      try {
        AArquivo.Tamanho = std::stoll(campo);
      } catch (...) {
        return false;
      }
    }
  }
  std::string resto;
  std::getline(campos, resto);
  if (resto.size() < 2 || resto[0] != ' ') return false;
  AArquivo.Nome = resto.substr(1);
  return true;
}

}  // namespace

std::vector<TArquivoRemoto> LerListagemArquivos(const std::string& AResposta, bool ASftp) {
  std::vector<TArquivoRemoto> arquivos;
  std::istringstream linhas(AResposta);
  for (std::string linha; std::getline(linhas, linha);) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    TArquivoRemoto arquivo;
    if (ASftp ? LerLinhaLonga(linha, arquivo) : !linha.empty()) {
      if (!ASftp) arquivo.Nome = linha;
      if (arquivo.Nome != "." && arquivo.Nome != "..") arquivos.push_back(arquivo);
    }
  }
  return arquivos;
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
    if (!chave.starts_with(APrefixo)) continue;
    arquivo.Nome = chave.substr(APrefixo.size());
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
  const auto de = inicio + ANome.size() + 2;
  const auto fim = AXml.find("</" + ANome + ">", de);
  return fim == std::string::npos ? "" : AXml.substr(de, fim - de);
}

std::string DesfazerEntidadesXml(const std::string& ATexto) {
  static const std::pair<const char*, char> entidades[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string resultado;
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
