#pragma once
// What the remote clients share over libcurl: one handle per request with
// the peer checks, time limits, speed limit and stop request in place; the
// file read in blocks; errors turned into messages; retries with back-off.

#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  // The status of the last reply: HTTP, or FTP's reply code.
  long StatusHttp() const;
  // SFTP: the key the server showed (its blob) and how it compared with the
  // known-hosts file; empty when the connection got no further.
  std::string ChaveApresentada;
  curl_khmatch ComparacaoChave = CURLKHMATCH_MISSING;
  // SFTP: the key is taken and compared, never accepted: the request ends
  // before the login. A known-hosts file that is missing or lacks the
  // server is then no error; every type the client can check is offered
  // last.
  void SoConsultarChave();

 private:
  static size_t Receber(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu);
  static size_t ReceberCabecalho(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu);
  static size_t Ler(char* ADestino, size_t ATamanho, size_t AQuantidade, void* AEu);
  static int Progresso(void* AEu, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int VerificarChave(CURL*, const curl_khkey*, const curl_khkey* AEncontrada,
                            curl_khmatch AResultado, void* AEu);
  // Why the server's key was refused, naming the file and the key.
  std::string MotivoChave() const;

  // The known-hosts file curl reads, made for this server from the
  // destination's file: curl offers the server only the type of the first
  // key it finds for it, so each offer is one type's keys first.
  void PrepararHostsConhecidos(const TDestinoRemoto& ADestino);
  void GravarOferta(size_t AIndice);
  CURLcode ExecutarOfertas();

  CURL* FCurl;
  const TOpcoesEnvio& FOpcoes;
  // The file curl reads: closed and removed with the request, also when
  // the constructor fails half-way.
  struct TArquivoHosts {
    int Descritor = -1;
    std::string Caminho;
    ~TArquivoHosts();
  } FHosts;
  std::string FArquivoHosts, FErroHosts;
  std::vector<std::string> FOfertas;  // contents to try, in order
  std::vector<std::string> FTiposOfertados;
  bool FConsulta = false;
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
inline constexpr const char* MENSAGEM_SEM_ESPACO = "o servidor remoto não tem espaço para a cópia";

}  // namespace velmarith::remoto
