#pragma once
// What the remote clients share over libcurl: one handle per request with
// the peer checks, time limits, speed limit and stop request in place; the
// file read in blocks; errors turned into messages; retries with back-off.

#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "Plataforma/Erros.h"
#include "Remoto/ClienteRemoto.h"

namespace velmarith::remoto {

// A failed request. Transitoria: a dropped or refused connection, a time-out
// or a server-side error that a later attempt may not meet again.
class EFalhaRemota : public EvmErro {
 public:
  EFalhaRemota(const std::string& AMensagem, bool ATransitoria)
      : EvmErro(AMensagem), FTransitoria(ATransitoria) {}
  bool Transitoria() const { return FTransitoria; }

 private:
  bool FTransitoria;
};

using TArquivoC = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The local copy opened for upload, with its size.
TArquivoC AbrirParaEnvio(const std::string& ACaminho, int64_t& ATamanho);

using TListaCurl = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
TListaCurl NovaLista();
void Acrescentar(TListaCurl& ALista, const std::string& ATexto);

// The open connections of one client, kept between its requests so that an
// upload, its size check, the rename and the pruning share one login (and
// S3's parts one TLS session). Used by one thread at a time.
using TConexoesCurl = std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)>;
TConexoesCurl NovasConexoes();

// One easy handle with the settings every request shares; AConexoes, when
// given, is the pool its connection comes from and returns to.
class TRequisicao {
 public:
  TRequisicao(const TDestinoRemoto& ADestino, const TOpcoesEnvio& AOpcoes,
              CURLSH* AConexoes = nullptr);
  ~TRequisicao();
  TRequisicao(const TRequisicao&) = delete;
  TRequisicao& operator=(const TRequisicao&) = delete;

  CURL* Handle() const { return FCurl; }
  void Url(const std::string& AUrl);
  // The response body is kept (up to a limit); uploads read AArquivo from
  // offset AInicio for ATamanho bytes, handing each block to AObservador.
  void EnviarArquivo(std::FILE* AArquivo, int64_t AInicio, int64_t ATamanho,
                     std::function<void(const char*, size_t)> AObservador = {});
  // Runs it; raises EFalhaRemota with AContexto and curl's text on failure,
  // and on an HTTP status of 300 or above.
  void Executar(const std::string& AContexto);
  const std::string& Resposta() const { return FResposta; }
  const std::string& Cabecalhos() const { return FCabecalhos; }
  long StatusHttp() const;
  // Set by a known-hosts check that refused the server, for the message.
  std::string MotivoRecusa;

 private:
  static size_t Receber(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu);
  static size_t ReceberCabecalho(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu);
  static size_t Ler(char* ADestino, size_t ATamanho, size_t AQuantidade, void* AEu);
  static int Progresso(void* AEu, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  CURL* FCurl;
  const TOpcoesEnvio& FOpcoes;
  char FErro[CURL_ERROR_SIZE] = "";
  std::string FResposta, FCabecalhos;
  std::FILE* FArquivo = nullptr;
  int64_t FRestante = 0;
  std::function<void(const char*, size_t)> FObservador;
  bool FInterrompida = false;
};

// Runs AAcao until it succeeds, a non-transient error, a stop request or
// the last attempt; the wait doubles after each failed attempt.
void ComTentativas(const TOpcoesEnvio& AOpcoes, const std::function<void()>& AAcao);

// curl_easy_escape of one path segment (every byte but A-Z a-z 0-9 -._~).
std::string Escapar(const std::string& ATexto);

inline constexpr const char* MENSAGEM_ENVIO_INTERROMPIDO = "Cópia externa interrompida";

}  // namespace velmarith::remoto
