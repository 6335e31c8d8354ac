#include "Remoto/CurlRemoto.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include "Comum/ConfiguracaoInstalacao.h"
#include "Plataforma/ArquivosBackup.h"
#include "Remoto/ListagemRemota.h"

namespace velmarith::remoto {
namespace {

constexpr size_t LIMITE_RESPOSTA = 1 << 20;  // listings and error bodies; never file data

void IniciarCurl() {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The server's key must be in the known-hosts file, for this host and port,
// and match; anything else refuses the connection.
int VerificarChaveHost(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch AResultado,
                       void* AEu) {
  auto* requisicao = static_cast<TRequisicao*>(AEu);
  if (AResultado == CURLKHMATCH_OK) return CURLKHSTAT_FINE;
  requisicao->MotivoRecusa =
      AResultado == CURLKHMATCH_MISMATCH
          ? "a chave do servidor não confere com a registrada no arquivo de hosts conhecidos"
          : "o servidor não consta do arquivo de hosts conhecidos";
  return CURLKHSTAT_REJECT;
}

bool Transitorio(CURLcode ACodigo) {
  switch (ACodigo) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_SSH:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

}  // namespace

TListaCurl NovaLista() { return TListaCurl(nullptr, &curl_slist_free_all); }

void Acrescentar(TListaCurl& ALista, const std::string& ATexto) {
  curl_slist* nova = curl_slist_append(ALista.get(), ATexto.c_str());
  if (!nova) throw EvmErro("Memória insuficiente para a cópia externa");
  ALista.release();
  ALista.reset(nova);
}

TConexoesCurl NovasConexoes() {
  IniciarCurl();
  TConexoesCurl conexoes(curl_share_init(), &curl_share_cleanup);
  if (!conexoes ||
      curl_share_setopt(conexoes.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK)
    throw EvmErro("Falha na cópia externa: o cliente de rede não pôde ser criado");
  return conexoes;
}

TRequisicao::TRequisicao(const TDestinoRemoto& D, const TOpcoesEnvio& AOpcoes, CURLSH* AConexoes)
    : FCurl(nullptr), FOpcoes(AOpcoes) {
  IniciarCurl();
  FCurl = curl_easy_init();
  if (!FCurl) throw EvmErro("Falha na cópia externa: o cliente de rede não pôde ser criado");
  CURL* c = FCurl;
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (AConexoes) curl_easy_setopt(c, CURLOPT_SHARE, AConexoes);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FErro);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A connection that moves less than 1 KiB in a minute counts as dropped.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TRequisicao::Receber);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TRequisicao::ReceberCabecalho);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TRequisicao::Progresso);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  // Only the protocols of the destination: a redirect or a crafted URL can
  // never turn a copy into something else.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "sftp,ftp,ftps,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  if (D.LimiteKBps > 0)
    curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(D.LimiteKBps) * 1024);
  if (D.Protocolo == TProtocoloRemoto::Sftp) {
    const std::string hosts =
        D.HostsConhecidos.empty() ? ArquivoInstalacao("known_hosts") : D.HostsConhecidos;
    curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, hosts.c_str());
    curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, &VerificarChaveHost);
    curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, this);
    long tipos = 0;
    if (!D.ChavePrivada.empty()) {
      tipos |= CURLSSH_AUTH_PUBLICKEY;
      curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, D.ChavePrivada.c_str());
      if (!D.Senha.empty()) curl_easy_setopt(c, CURLOPT_KEYPASSWD, D.Senha.c_str());
    }
    if (!D.Senha.empty()) tipos |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
    curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, tipos ? tipos : CURLSSH_AUTH_PUBLICKEY);
    curl_easy_setopt(c, CURLOPT_NEW_FILE_PERMS, 0600L);
    curl_easy_setopt(c, CURLOPT_NEW_DIRECTORY_PERMS, 0700L);
  } else {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!D.CertificadosCa.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, D.CertificadosCa.c_str());
  }
  if (D.Protocolo == TProtocoloRemoto::Ftps) {
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTP_SSL_CCC, static_cast<long>(CURLFTPSSL_CCC_NONE));
  }
  if (D.Protocolo == TProtocoloRemoto::S3) {
    const std::string assinatura = "aws:amz:" + D.Regiao + ":s3";
    curl_easy_setopt(c, CURLOPT_AWS_SIGV4, assinatura.c_str());
  }
  // Given as options, never in the URL: curl keeps them out of its texts.
  if (!D.Usuario.empty()) curl_easy_setopt(c, CURLOPT_USERNAME, D.Usuario.c_str());
  if (!D.Senha.empty()) curl_easy_setopt(c, CURLOPT_PASSWORD, D.Senha.c_str());
}

TRequisicao::~TRequisicao() { curl_easy_cleanup(FCurl); }

void TRequisicao::Url(const std::string& AUrl) {
  curl_easy_setopt(FCurl, CURLOPT_URL, AUrl.c_str());
}

void TRequisicao::EnviarArquivo(std::FILE* AArquivo, int64_t AInicio, int64_t ATamanho,
                                std::function<void(const char*, size_t)> AObservador) {
  if (::fseeko(AArquivo, AInicio, SEEK_SET) != 0) throw ErroSistema(errno);
  FArquivo = AArquivo;
  FRestante = ATamanho;
  FObservador = std::move(AObservador);
  curl_easy_setopt(FCurl, CURLOPT_UPLOAD, 1L);
  // Larger blocks than the default 64 KiB keep more SFTP writes in flight;
  // memory stays flat (one buffer per request).
  curl_easy_setopt(FCurl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
  curl_easy_setopt(FCurl, CURLOPT_READFUNCTION, &TRequisicao::Ler);
  curl_easy_setopt(FCurl, CURLOPT_READDATA, this);
  curl_easy_setopt(FCurl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ATamanho));
}

size_t TRequisicao::Ler(char* ADestino, size_t ATamanho, size_t AQuantidade, void* AEu) {
  auto* eu = static_cast<TRequisicao*>(AEu);
  const size_t pedido = std::min<size_t>(ATamanho * AQuantidade,
                                         static_cast<size_t>(std::max<int64_t>(eu->FRestante, 0)));
  if (pedido == 0) return 0;
  const size_t lidos = std::fread(ADestino, 1, pedido, eu->FArquivo);
  if (lidos == 0) return CURL_READFUNC_ABORT;  // the file shrank or cannot be read
  eu->FRestante -= static_cast<int64_t>(lidos);
  if (eu->FObservador) eu->FObservador(ADestino, lidos);
  return lidos;
}

size_t TRequisicao::Receber(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu) {
  auto* eu = static_cast<TRequisicao*>(AEu);
  const size_t n = ATamanho * AQuantidade;
  if (eu->FResposta.size() + n > LIMITE_RESPOSTA) return 0;  // fails the request
  eu->FResposta.append(ADados, n);
  return n;
}

size_t TRequisicao::ReceberCabecalho(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu) {
  auto* eu = static_cast<TRequisicao*>(AEu);
  const size_t n = ATamanho * AQuantidade;
  if (eu->FCabecalhos.size() + n <= LIMITE_RESPOSTA) eu->FCabecalhos.append(ADados, n);
  return n;
}

int TRequisicao::Progresso(void* AEu, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* eu = static_cast<TRequisicao*>(AEu);
  if (eu->FOpcoes.Interromper && eu->FOpcoes.Interromper()) {
    eu->FInterrompida = true;
    return 1;
  }
  return 0;
}

long TRequisicao::StatusHttp() const {
  long status = 0;
  curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

void TRequisicao::Executar(const std::string& AContexto) {
  FResposta.clear();
  FCabecalhos.clear();
  FErro[0] = '\0';
  const CURLcode resultado = curl_easy_perform(FCurl);
  if (FInterrompida) throw EFalhaRemota(MENSAGEM_ENVIO_INTERROMPIDO, false);
  if (resultado != CURLE_OK) {
    std::string texto = *FErro != '\0' ? std::string(FErro) : curl_easy_strerror(resultado);
    if (!MotivoRecusa.empty()) texto = MotivoRecusa + " (" + texto + ")";
    throw EFalhaRemota(AContexto + ": " + texto, Transitorio(resultado));
  }
  char* esquema = nullptr;
  curl_easy_getinfo(FCurl, CURLINFO_SCHEME, &esquema);
  if (esquema && std::string(esquema) == "HTTPS") {
    const long status = StatusHttp();
    if (status >= 300) {
      std::string detalhe = ElementoXml(FResposta, "Code");
      const std::string mensagem = ElementoXml(FResposta, "Message");
      if (!mensagem.empty()) detalhe += (detalhe.empty() ? "" : " - ") + mensagem;
      throw EFalhaRemota(AContexto + ": o servidor respondeu HTTP " + std::to_string(status) +
                             (detalhe.empty() ? "" : " (" + detalhe + ")"),
                         status >= 500 || status == 429 || status == 408);
    }
  }
}

void ComTentativas(const TOpcoesEnvio& AOpcoes, const std::function<void()>& AAcao) {
  auto espera = AOpcoes.Espera;
  for (int tentativa = 1;; ++tentativa) {
    try {
      AAcao();
      return;
    } catch (const EFalhaRemota& erro) {
      if (!erro.Transitoria() || tentativa >= AOpcoes.Tentativas) throw;
    }
    // The wait is cut in slices so that a stop request is not held up by it.
    const auto fim = std::chrono::steady_clock::now() + espera;
    while (std::chrono::steady_clock::now() < fim) {
      if (AOpcoes.Interromper && AOpcoes.Interromper())
        throw EFalhaRemota(MENSAGEM_ENVIO_INTERROMPIDO, false);
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
          std::chrono::milliseconds(100), std::chrono::duration_cast<std::chrono::milliseconds>(
                                              fim - std::chrono::steady_clock::now()) +
                                              std::chrono::milliseconds(1)));
    }
    espera *= 2;
  }
}

std::string Escapar(const std::string& ATexto) {
  char* escapado = curl_easy_escape(nullptr, ATexto.data(), static_cast<int>(ATexto.size()));
  if (!escapado) throw EvmErro("Memória insuficiente para a cópia externa");
  std::string resultado(escapado);
  curl_free(escapado);
  return resultado;
}

TArquivoC AbrirParaEnvio(const std::string& ACaminho, int64_t& ATamanho) {
  TArquivoC arquivo(std::fopen(ACaminho.c_str(), "rb"), &std::fclose);
  if (!arquivo) throw ErroSistema(errno);
  ATamanho = plataforma::TamanhoAberto(arquivo.get());
  return arquivo;
}

}  // namespace velmarith::remoto
