/*
 * Talks to S3-compatible storage with one libcurl request per operation. Each request is a
 * TRequisicao on the shared FConexoes, aimed at Url(Chave(name), query), carrying the
 * x-amz-content-sha256 header and run inside ComTentativas, so only transient EFalhaRemota
 * failures are retried. Enviar sends an empty file as one PUT and any other file as a multipart
 * upload: initiate, send the parts, complete, and abort on any failure. It compares MD5-shaped
 * ETags with the MD5 taken while streaming, then checks the stored size with a HEAD.
 */
#include "Remoto/ClienteS3.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>

#include "Remoto/CurlRemoto.h"
#include "Remoto/ListagemRemota.h"

namespace velmarith::remoto {
namespace {

// SHA-256 of an empty body, the only kind of body some requests carry.
constexpr const char* SHA256_VAZIO =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Lower-case hex, high nibble first: the byte 0xA7 gives 0xA7 >> 4 = 10, written "a", and 0xA7 &
// 15 = 7, written "7".
std::string Hex(const unsigned char* ABytes, size_t ATamanho) {
  static const char* digitos = "0123456789abcdef";
  std::string texto;
  for (size_t i = 0; i < ATamanho; ++i) {
    texto += digitos[ABytes[i] >> 4];
    texto += digitos[ABytes[i] & 15];
  }
  return texto;
}

// A digest computed while the bytes go by.
class TResumo {
 public:
  // FCtx owns the context from the start, so a failed EVP_DigestInit_ex still frees it when the
  // constructor throws.
  explicit TResumo(const EVP_MD* ATipo) : FCtx(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!FCtx || EVP_DigestInit_ex(FCtx.get(), ATipo, nullptr) != 1)
      throw EvmErro("Falha ao iniciar o resumo da cópia externa");
  }
  void Acrescentar(const void* ADados, size_t ATamanho) {
    EVP_DigestUpdate(FCtx.get(), ADados, ATamanho);
  }
  // Returns the raw digest (16 bytes for MD5, 32 for SHA-256), not hex; the context is then
  // finished, so each TResumo yields one digest.
  std::string Bytes() {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(FCtx.get(), resumo, &tamanho);
    return std::string(reinterpret_cast<char*>(resumo), tamanho);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> FCtx;
};

std::string HexTexto(const std::string& ABytes) {
  return Hex(reinterpret_cast<const unsigned char*>(ABytes.data()), ABytes.size());
}

std::string Sha256Hex(const std::string& ATexto) {
  TResumo resumo(EVP_sha256());
  resumo.Acrescentar(ATexto.data(), ATexto.size());
  return HexTexto(resumo.Bytes());
}

// The ETag header of a response, without quotes, in lower case.
std::string ETag(const std::string& ACabecalhos) {
  // Takes the first header line whose first five characters are "etag:" in any case, and drops
  // quotes, spaces and carriage returns: ETag: "AB12" followed by a carriage return gives "ab12".
  // No such line gives "", which ConferirETag never checks.
  std::istringstream linhas(ACabecalhos);
  for (std::string linha; std::getline(linhas, linha);) {
    if (linha.size() < 5) continue;
    std::string nome = linha.substr(0, 5);
    std::transform(nome.begin(), nome.end(), nome.begin(), ::tolower);
    if (nome != "etag:") continue;
    std::string valor;
    for (char c : linha.substr(5))
      if (c != '"' && c != ' ' && c != '\r') valor += static_cast<char>(::tolower(c));
    return valor;
  }
  return "";
}

// An ETag that is a plain MD5 must be the MD5 sent; others (servers that
// encrypt, or build it otherwise) are not compared.
void ConferirETag(const std::string& AETag, const std::string& AEsperado,
                  const std::string& AContexto) {
  // Only exactly 32 hex digits count as an MD5, so an ETag with a part-count suffix such as
  // "...-3" is skipped. A mismatch is transient, so the surrounding ComTentativas sends the
  // request again.
  const bool md5 = AETag.size() == 32 &&
                   std::all_of(AETag.begin(), AETag.end(), [](char c) { return std::isxdigit(c); });
  if (md5 && AETag != AEsperado)
    throw EFalhaRemota(AContexto + ": o servidor guardou conteúdo diferente do enviado (ETag " +
                           AETag + ", esperado " + AEsperado + ")",
                       true);
}

void CabecalhoCarga(TRequisicao& ARequisicao, TListaCurl& ALista, const std::string& AValor) {
  Acrescentar(ALista, "x-amz-content-sha256: " + AValor);
  curl_easy_setopt(ARequisicao.Handle(), CURLOPT_HTTPHEADER, ALista.get());
}

}  // namespace

// Reads Key and UploadId from the slice between each "<Upload>" and the next "</Upload>", so
// fields of different uploads never mix. An entry missing either field is dropped, and an unclosed
// "<Upload>" ends the scan.
std::vector<TEnvioInacabado> LerEnviosInacabados(const std::string& AXml,
                                                 std::string& AProximaChave,
                                                 std::string& AProximoId) {
  std::vector<TEnvioInacabado> envios;
  for (size_t pos = AXml.find("<Upload>"); pos != std::string::npos;
       pos = AXml.find("<Upload>", pos + 1)) {
    const size_t fim = AXml.find("</Upload>", pos);
    if (fim == std::string::npos) break;
    const std::string item = AXml.substr(pos, fim - pos);
    TEnvioInacabado envio{DesfazerEntidadesXml(ElementoXml(item, "Key")),
                          DesfazerEntidadesXml(ElementoXml(item, "UploadId"))};
    if (!envio.Chave.empty() && !envio.Id.empty()) envios.push_back(envio);
  }
  AProximaChave = AProximoId = "";
  if (ElementoXml(AXml, "IsTruncated") == "true") {
    AProximaChave = DesfazerEntidadesXml(ElementoXml(AXml, "NextKeyMarker"));
    AProximoId = DesfazerEntidadesXml(ElementoXml(AXml, "NextUploadIdMarker"));
  }
  return envios;
}

TClienteS3::TClienteS3(TDestinoRemoto ADestino, TOpcoesEnvio AOpcoes)
    : FDestino(std::move(ADestino)), FOpcoes(std::move(AOpcoes)) {
  if (FDestino.Servidor.empty()) FDestino.Servidor = "s3." + FDestino.Regiao + ".amazonaws.com";
  // Empty segments are dropped: "/backups//diario/" gives the prefix "backups/diario/", and an
  // empty Pasta gives "".
  std::istringstream partes(FDestino.Pasta);
  for (std::string parte; std::getline(partes, parte, '/');)
    if (!parte.empty()) FPrefixo += parte + "/";
}

std::string TClienteS3::Url(const std::string& AChave, const std::string& AConsulta) const {
  std::string caminho;
  std::istringstream partes(AChave);
  for (std::string parte; std::getline(partes, parte, '/');) caminho += "/" + Escapar(parte);
  if (AChave.empty() || AChave.ends_with('/')) caminho += "/";
  const std::string porta = ":" + std::to_string(FDestino.PortaEfetiva());
  std::string url = FDestino.EstiloCaminho
                        ? "https://" + FDestino.Servidor + porta + "/" + Escapar(FDestino.Bucket) +
                              (AChave.empty() ? "" : caminho)
                        : "https://" + FDestino.Bucket + "." + FDestino.Servidor + porta + caminho;
  if (FDestino.EstiloCaminho && AChave.empty()) url += "/";
  return AConsulta.empty() ? url : url + "?" + AConsulta;
}

std::string TClienteS3::Local(const std::string& ANome) const {
  return "s3://" + FDestino.Bucket + "/" + Chave(ANome);
}

// This open only measures the file; its handle closes at once and each attempt reopens the file. A
// zero-byte file goes as one PUT, since the part loop would send no part.
void TClienteS3::Enviar(const std::string& AArquivo, const std::string& ANome) {
  int64_t tamanho = 0;
  AbrirParaEnvio(AArquivo, tamanho);
  if (tamanho == 0)
    EnviarInteiro(AArquivo, ANome);
  else
    EnviarEmPartes(AArquivo, ANome, tamanho);
  // Compared outside any retry. A result of -1, given when the server sends no length, never
  // matches.
  const int64_t remoto = TamanhoRemoto(ANome);
  if (remoto != tamanho)
    throw EvmErro("A cópia enviada para " + Local(ANome) + " tem " + std::to_string(remoto) +
                  " bytes; o arquivo local tem " + std::to_string(tamanho));
}

void TClienteS3::EnviarInteiro(const std::string& AArquivo, const std::string& ANome) {
  // Each attempt reopens the file and starts a fresh MD5, so a retry resends and rehashes from
  // byte 0. The SHA-256 of a streamed body is not known beforehand, hence UNSIGNED-PAYLOAD.
  ComTentativas(FOpcoes, [&] {
    int64_t tamanho = 0;
    TArquivoC arquivo = AbrirParaEnvio(AArquivo, tamanho);
    TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
    requisicao.Url(Url(Chave(ANome)));
    auto cabecalhos = NovaLista();
    CabecalhoCarga(requisicao, cabecalhos, "UNSIGNED-PAYLOAD");
    TResumo md5(EVP_md5());
    requisicao.EnviarArquivo(arquivo.get(), 0, tamanho,
                             [&](const char* d, size_t n) { md5.Acrescentar(d, n); });
    const std::string contexto = "Falha ao enviar a cópia para " + Local(ANome);
    requisicao.Executar(contexto);
    ConferirETag(ETag(requisicao.Cabecalhos()), HexTexto(md5.Bytes()), contexto);
  });
}

void TClienteS3::EnviarEmPartes(const std::string& AArquivo, const std::string& ANome,
                                int64_t ATamanho) {
  const std::string chave = Chave(ANome), contexto = "Falha ao enviar a cópia para " + Local(ANome);
  // A 100 GiB file gives ceil(107374182400 / 10000) = 10737419, which is under 16777216, so it
  // goes as 6400 parts of 16 MiB. A 200 GiB file gives 21474837 bytes per part and 10,000 parts.
  const int64_t parte = std::max<int64_t>(TAMANHO_PARTE, (ATamanho + 9999) / 10000);
  std::string idEnvio;
  // Initiation runs before the try below, so its failure aborts nothing; an answer without
  // UploadId is final.
  ComTentativas(FOpcoes, [&] {
    TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
    requisicao.Url(Url(chave, "uploads="));
    auto cabecalhos = NovaLista();
    CabecalhoCarga(requisicao, cabecalhos, SHA256_VAZIO);
    curl_easy_setopt(requisicao.Handle(), CURLOPT_POST, 1L);
    curl_easy_setopt(requisicao.Handle(), CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(requisicao.Handle(), CURLOPT_POSTFIELDS, "");
    requisicao.Executar(contexto);
    idEnvio = ElementoXml(requisicao.Resposta(), "UploadId");
    if (idEnvio.empty())
      throw EFalhaRemota(contexto + ": o servidor não iniciou o envio em partes", false);
  });
  const std::string consultaId = "uploadId=" + Escapar(DesfazerEntidadesXml(idEnvio));
  try {
    std::vector<std::string> etags;
    // Part numbers start at 1; 40 MiB in 16 MiB parts goes as 16, 16 and 8 MiB.
    for (int64_t inicio = 0, numero = 1; inicio < ATamanho; inicio += parte, ++numero) {
      const int64_t tamanhoParte = std::min(parte, ATamanho - inicio);
      std::string etag, md5;
      ComTentativas(FOpcoes, [&] {
        int64_t total = 0;
        TArquivoC arquivo = AbrirParaEnvio(AArquivo, total);
        // A size other than the one Enviar measured means the file changed. That error is final
        // and leads to the abort below.
        if (total != ATamanho)
          throw EFalhaRemota(contexto + ": o arquivo mudou durante o envio", false);
        TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
        requisicao.Url(Url(chave, "partNumber=" + std::to_string(numero) + "&" + consultaId));
        auto cabecalhos = NovaLista();
        CabecalhoCarga(requisicao, cabecalhos, "UNSIGNED-PAYLOAD");
        TResumo resumo(EVP_md5());
        requisicao.EnviarArquivo(arquivo.get(), inicio, tamanhoParte,
                                 [&](const char* d, size_t n) { resumo.Acrescentar(d, n); });
        requisicao.Executar(contexto + " (parte " + std::to_string(numero) + ")");
        // Kept from the attempt that succeeded; the completion body lists this ETag for the part,
        // re-quoted and numbered by position.
        md5 = resumo.Bytes();
        etag = ETag(requisicao.Cabecalhos());
        ConferirETag(etag, HexTexto(md5), contexto);
      });
      etags.push_back(etag);
    }
    std::string corpo = "<CompleteMultipartUpload>";
    for (size_t i = 0; i < etags.size(); ++i)
      corpo += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>\"" + etags[i] +
               "\"</ETag></Part>";
    corpo += "</CompleteMultipartUpload>";
    ComTentativas(FOpcoes, [&] {
      TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
      requisicao.Url(Url(chave, consultaId));
      auto cabecalhos = NovaLista();
      // corpo outlives every attempt, so the pointer given to CURLOPT_POSTFIELDS stays valid.
      // Setting POSTFIELDS makes the request a POST, and the body's known hash replaces
      // UNSIGNED-PAYLOAD.
      CabecalhoCarga(requisicao, cabecalhos, Sha256Hex(corpo));
      curl_easy_setopt(requisicao.Handle(), CURLOPT_POSTFIELDSIZE, static_cast<long>(corpo.size()));
      curl_easy_setopt(requisicao.Handle(), CURLOPT_POSTFIELDS, corpo.c_str());
      requisicao.Executar(contexto);
      // S3 may answer 200 with an error in the body once it has begun.
      if (!ElementoXml(requisicao.Resposta(), "Code").empty() &&
          requisicao.Resposta().find("<Error>") != std::string::npos)
        throw EFalhaRemota(contexto + ": " + ElementoXml(requisicao.Resposta(), "Code") + " - " +
                               ElementoXml(requisicao.Resposta(), "Message"),
                           true);
    });
  } catch (...) {
    // The parts sent so far are discarded; the object never appears. A stop
    // or cancel that cut the upload short must not cut this short too.
    try {
      // Runs for any exception, whether a changed file, an interrupt or a remote failure. The
      // abort is one attempt without retries; its own errors are swallowed and the original is
      // rethrown. Clearing Interromper on a copy of the options keeps Progresso from cutting the
      // abort short.
      TOpcoesEnvio limpeza = FOpcoes;
      limpeza.Interromper = nullptr;
      TRequisicao requisicao(FDestino, limpeza, FConexoes.get());
      requisicao.Url(Url(chave, consultaId));
      auto cabecalhos = NovaLista();
      CabecalhoCarga(requisicao, cabecalhos, SHA256_VAZIO);
      curl_easy_setopt(requisicao.Handle(), CURLOPT_CUSTOMREQUEST, "DELETE");
      requisicao.Executar("");
    } catch (...) {
    }
    throw;
  }
}

int64_t TClienteS3::TamanhoRemoto(const std::string& ANome) {
  curl_off_t tamanho = -1;
  ComTentativas(FOpcoes, [&] {
    TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
    requisicao.Url(Url(Chave(ANome)));
    auto cabecalhos = NovaLista();
    CabecalhoCarga(requisicao, cabecalhos, SHA256_VAZIO);
    curl_easy_setopt(requisicao.Handle(), CURLOPT_NOBODY, 1L);
    requisicao.Executar("Falha ao conferir " + Local(ANome));
    curl_easy_getinfo(requisicao.Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
  });
  return tamanho;
}

// Delimiter "/" returns only keys directly under FPrefixo. Pages are appended in order until the
// token comes back empty.
std::vector<TArquivoRemoto> TClienteS3::Listar() {
  std::vector<TArquivoRemoto> arquivos;
  std::string continuacao;
  std::set<std::string> seguidas;  // tokens already followed
  do {
    // Parameters in the order the signature sorts them.
    std::string consulta;
    if (!continuacao.empty()) consulta += "continuation-token=" + Escapar(continuacao) + "&";
    consulta += "delimiter=%2F&list-type=2";
    if (!FPrefixo.empty()) consulta += "&prefix=" + Escapar(FPrefixo);
    std::string resposta;
    ComTentativas(FOpcoes, [&] {
      TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
      requisicao.Url(Url("", consulta));
      auto cabecalhos = NovaLista();
      CabecalhoCarga(requisicao, cabecalhos, SHA256_VAZIO);
      requisicao.Executar("Falha ao listar " + Local(""));
      resposta = requisicao.Resposta();
    });
    TPaginaS3 pagina = LerPaginaS3(resposta, FPrefixo);
    arquivos.insert(arquivos.end(), pagina.Arquivos.begin(), pagina.Arquivos.end());
    continuacao = std::move(pagina.Continuacao);
    // A token given before would list the same pages again, for ever.
    if (!continuacao.empty() && !seguidas.insert(continuacao).second)
      throw EFalhaRemota("Falha ao listar " + Local("") +
                             ": o servidor repetiu a marca de continuação \"" + continuacao +
                             "\" e a listagem não avança",
                         false);
  } while (!continuacao.empty());
  return arquivos;
}

void TClienteS3::Excluir(const std::string& ANome) {
  ComTentativas(FOpcoes, [&] {
    TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
    requisicao.Url(Url(Chave(ANome)));
    auto cabecalhos = NovaLista();
    CabecalhoCarga(requisicao, cabecalhos, SHA256_VAZIO);
    curl_easy_setopt(requisicao.Handle(), CURLOPT_CUSTOMREQUEST, "DELETE");
    requisicao.Executar("Falha ao excluir " + Local(ANome));
  });
}

}  // namespace velmarith::remoto

namespace velmarith::remoto {

// Collects accepted uploads across all pages and aborts them only after the listing ends. Each
// abort has its own retries, and one that still fails stops the rest.
void TClienteS3::DescartarEnviosInacabados(
    const std::function<bool(const std::string&)>& ADaTarefa) {
  std::vector<TEnvioInacabado> descartar;
  std::string chave, id;
  std::set<std::pair<std::string, std::string>> seguidas;  // markers already followed
  do {
    // Parameters in the order the signature sorts them.
    std::string consulta;
    if (!chave.empty()) consulta += "key-marker=" + Escapar(chave) + "&";
    if (!FPrefixo.empty()) consulta += "prefix=" + Escapar(FPrefixo) + "&";
    if (!id.empty()) consulta += "upload-id-marker=" + Escapar(id) + "&";
    consulta += "uploads=";
    std::string resposta;
    bool semListagem = false;
    ComTentativas(FOpcoes, [&] {
      TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
      requisicao.Url(Url("", consulta));
      auto cabecalhos = NovaLista();
      CabecalhoCarga(requisicao, cabecalhos, SHA256_VAZIO);
      try {
        requisicao.Executar("Falha ao listar os envios inacabados em " + Local(""));
      } catch (const EFalhaRemota&) {
        // Caught inside the retried action because Executar marks every 5xx transient, so a 501
        // left to escape would be retried.
        if (requisicao.StatusHttp() != 501) throw;
        semListagem = true;
      }
      resposta = requisicao.Resposta();
    });
    // A 501 on any page aborts nothing, not even uploads found on earlier pages.
    if (semListagem) return;
    for (const auto& envio : LerEnviosInacabados(resposta, chave, id)) {
      // With prefix "backups/", the key "backups/x.zip" offers "x.zip" to ADaTarefa, while
      // "backups/sub/x.zip" and keys outside the prefix are skipped.
      if (!envio.Chave.starts_with(FPrefixo)) continue;
      const std::string nome = envio.Chave.substr(FPrefixo.size());
      if (nome.find('/') == std::string::npos && ADaTarefa(nome)) descartar.push_back(envio);
    }
    // Markers given before would list the same pages again, for ever: what
    // was found is discarded, the rest waits for a run on a sound server.
    if ((!chave.empty() || !id.empty()) && !seguidas.emplace(chave, id).second) break;
  } while (!chave.empty() || !id.empty());
  for (const auto& envio : descartar) {
    ComTentativas(FOpcoes, [&] {
      TRequisicao requisicao(FDestino, FOpcoes, FConexoes.get());
      requisicao.Url(Url(envio.Chave, "uploadId=" + Escapar(envio.Id)));
      auto cabecalhos = NovaLista();
      CabecalhoCarga(requisicao, cabecalhos, SHA256_VAZIO);
      curl_easy_setopt(requisicao.Handle(), CURLOPT_CUSTOMREQUEST, "DELETE");
      requisicao.Executar("Falha ao descartar o envio inacabado de " +
                          Local(envio.Chave.substr(FPrefixo.size())));
    });
  }
}

}  // namespace velmarith::remoto
