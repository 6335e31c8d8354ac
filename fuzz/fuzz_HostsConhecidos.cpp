// A known-hosts file of the SFTP destination, as any bytes. Reading never
// fails. For every server looked up, each line is read alone too and must
// give what it gives inside the file; a line that gives a key is a host's
// key line (no comment, no marker) whose key field is canonical base64, and its
// host field names the server: the same name in any case, a pattern with
// "*" or "?", or a hashed name of the seeds (which hash only 127.0.0.1 and
// [127.0.0.1]:2222); a negated item naming the server rules the line out.
// The lines written for the keys read back as the same keys.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Remoto/HostsConhecidos.h"

using namespace velmarith::remoto;

namespace {

struct TConsulta {
  std::string Servidor;
  int Porta;
};

std::string Minusculas(std::string ATexto) {
  for (char& c : ATexto)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ATexto;
}

bool NomeDeHost(const std::string& ATexto) {
  for (char c : ATexto)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-' || c == '_' || c == ':'))
      return false;
  return true;
}

std::vector<std::string> Campos(const std::string& ALinha) {
  std::istringstream entrada(ALinha);
  std::vector<std::string> campos;
  for (std::string campo; entrada >> campo;) campos.push_back(campo);
  return campos;
}

bool Base64Estrito(const std::string& ATexto) {
  if (ATexto.empty() || ATexto.size() % 4 != 0) return false;
  const size_t fim = ATexto.find_last_not_of('=');
  if (fim == std::string::npos || ATexto.size() - fim - 1 > 2) return false;
  for (size_t i = 0; i <= fim; ++i) {
    const char c = ATexto[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '/'))
      return false;
  }
  return true;
}

void ConferirChave(const TChaveHost& AChave) {
  const std::string blob = DeBase64(AChave.Chave);
  if (blob.empty() || !Base64Estrito(AChave.Chave)) std::abort();
  const size_t preenchimento = AChave.Chave.size() - AChave.Chave.find_last_not_of('=') - 1;
  if (blob.size() != AChave.Chave.size() / 4 * 3 - preenchimento) std::abort();
  if (Base64(blob) != AChave.Chave) std::abort();
  if (TipoDaChave(blob).size() > 64) std::abort();
  if (ImpressaoDigital(blob).size() != 7 + 43) std::abort();
}

// A line that gave keys for ANome: its own fields say why.
void ConferirLinha(const std::string& ALinha, const std::string& ANome, bool AHashDasSementes,
                   const std::vector<TChaveHost>& AChaves) {
  const auto campos = Campos(ALinha);
  if (AChaves.size() != 1 || campos.size() < 3) std::abort();
  if (campos[0].starts_with('#') || campos[0].starts_with('@')) std::abort();
  if (AChaves[0].Tipo != campos[1] || AChaves[0].Chave != campos[2]) std::abort();
  ConferirChave(AChaves[0]);
  if (campos[0].starts_with("|1|")) {
    if (!AHashDasSementes) std::abort();
    return;
  }
  bool nomeado = false;
  std::istringstream itens(campos[0]);
  for (std::string item; std::getline(itens, item, ',');) {
    const bool negado = item.starts_with('!');
    if (negado) item.erase(0, 1);
    const bool mesmo = Minusculas(item) == ANome;
    if (negado && mesmo) std::abort();
    if (!negado && (mesmo || item.find_first_of("*?") != std::string::npos)) nomeado = true;
  }
  if (!nomeado) std::abort();
}

void Consultar(const std::string& AConteudo, const TConsulta& AConsulta) {
  const std::string nome = NomeHostConhecido(AConsulta.Servidor, AConsulta.Porta);
  const bool hashDasSementes = nome == "127.0.0.1" || nome == "[127.0.0.1]:2222";
  const auto chaves = ChavesDoHost(AConteudo, AConsulta.Servidor, AConsulta.Porta);
  std::vector<TChaveHost> porLinha;
  std::istringstream linhas(AConteudo);
  for (std::string linha; std::getline(linhas, linha);) {
    const auto daLinha = ChavesDoHost(linha, AConsulta.Servidor, AConsulta.Porta);
    if (daLinha.empty()) continue;
    ConferirLinha(linha, nome, hashDasSementes, daLinha);
    porLinha.push_back(daLinha[0]);
  }
  if (porLinha.size() != chaves.size()) std::abort();
  for (size_t i = 0; i < chaves.size(); ++i)
    if (chaves[i].Tipo != porLinha[i].Tipo || chaves[i].Chave != porLinha[i].Chave) std::abort();
  if (chaves.empty()) return;
  if (!TemAlgumaChave(AConteudo)) std::abort();

  const auto escritas =
      ChavesDoHost(LinhasHostsConhecidos(AConsulta.Servidor, AConsulta.Porta, chaves),
                   AConsulta.Servidor, AConsulta.Porta);
  if (escritas.size() != chaves.size()) std::abort();
  for (size_t i = 0; i < chaves.size(); ++i)
    if (escritas[i].Tipo != chaves[i].Tipo || escritas[i].Chave != chaves[i].Chave) std::abort();

  // The offer: the same keys, the ones the client can check first.
  const auto oferta = OrdenarParaOferta(chaves);
  if (oferta.size() != chaves.size()) std::abort();
  for (size_t i = 1; i < oferta.size(); ++i)
    if (!TipoSuportado(oferta[i - 1].Tipo) && TipoSuportado(oferta[i].Tipo)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  const std::string conteudo(reinterpret_cast<const char*>(ADados), ATamanho);
  std::vector<TConsulta> consultas = {
      {"127.0.0.1", 22},          {"127.0.0.1", 2222},        {"SERVIDOR.exemplo", 22},
      {"bom.exemplo.com.br", 22}, {"mau.exemplo.com.br", 22}, {"srv1", 2200},
      {"ausente.invalido", 22},   {"ausente.invalido", 2222},
  };
  // Also a name the file itself gives: its first field, when it is short
  // and could name a host. A name the field's own syntax reads otherwise
  // ("#", "a,b", "*") cannot be written as a line that reads back.
  const auto campos = Campos(conteudo.substr(0, conteudo.find('\n')));
  if (!campos.empty() && campos[0].size() <= 64 && NomeDeHost(campos[0]))
    consultas.push_back({campos[0], 22});
  for (const auto& consulta : consultas) Consultar(conteudo, consulta);
  TemAlgumaChave(conteudo);
  return 0;
}
