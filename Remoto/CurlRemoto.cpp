/*
 * Wraps libcurl for the remote clients. A TRequisicao owns one easy handle set up from the
 * destination: timeouts, allowed protocols, TLS checks or SFTP host keys, credentials as options,
 * and SigV4 for S3. It streams an upload through Ler, keeps the response body and headers up to 1
 * MiB, and turns curl results and HTTP statuses into EFalhaRemota marked transient or not. Callers
 * set Url, optionally call EnviarArquivo, then Executar, and read the response afterwards.
 * ComTentativas retries with doubling waits.
 */
#include "Remoto/CurlRemoto.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Plataforma/Arquivos.h"
#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Descritores.h"
#include "Remoto/ChaveServidor.h"
#include "Remoto/HostsConhecidos.h"
#include "Remoto/ListagemRemota.h"

namespace velmarith::remoto {
namespace {

constexpr size_t LIMITE_RESPOSTA = 1 << 20;  // listings and error bodies; never file data

// call_once keeps curl_global_init to a single call however many requests are built.
void IniciarCurl() {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libssh2's LIBSSH2_ERROR_KEX_FAILURE as curl reports it: no host-key type
// (or cipher) both sides have.
bool TrocaDeChavesRecusada(CURLcode ACodigo, const char* AErro) {
  return ACodigo == CURLE_FAILED_INIT && std::string(AErro).find(": -5,") != std::string::npos;
}

// Network and transfer failures that another attempt may get past. Any other code, such as
// authentication, certificate, local file or an aborting callback, is final.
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

// curl_slist_append returns the list's head: the same pointer for a non-empty list, a new node for
// an empty one. On failure the old list stays intact and owned. release() before reset() keeps
// reset from freeing the head it is handed back.
void Acrescentar(TListaCurl& ALista, const std::string& ATexto) {
  curl_slist* nova = curl_slist_append(ALista.get(), ATexto.c_str());
  if (!nova) throw EvmErro("Memória insuficiente para a cópia externa");
  ALista.release();
  ALista.reset(nova);
}

// Only the connection cache is shared, and no lock functions are set, so the share serves requests
// of one thread at a time.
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
  // Before the handle: a failure here leaves nothing of curl's behind.
  if (D.Protocolo == TProtocoloRemoto::Sftp) PrepararHostsConhecidos(D);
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
  // Progress reports must be on for the XFERINFO callback to run, and that callback is where
  // Interromper is polled.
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
    // curl reads host keys from the temporary file holding the current offer, not from the user's
    // known-hosts file.
    curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, FHosts.Caminho.c_str());
    curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, &TRequisicao::VerificarChave);
    curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, this);
    // With a private key, the password field holds its passphrase: it opens
    // the key here and never goes to the server as a login password.
    if (!D.ChavePrivada.empty()) {
      curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
      curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, D.ChavePrivada.c_str());
      if (!D.Senha.empty()) curl_easy_setopt(c, CURLOPT_KEYPASSWD, D.Senha.c_str());
    } else {
      curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES,
                       static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    }
    curl_easy_setopt(c, CURLOPT_NEW_FILE_PERMS, 0600L);
    curl_easy_setopt(c, CURLOPT_NEW_DIRECTORY_PERMS, 0700L);
  } else {
    // VERIFYHOST 2 requires the certificate to name the host; CertificadosCa, when set, replaces
    // the default CA bundle.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!D.CertificadosCa.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, D.CertificadosCa.c_str());
  }
  if (D.Protocolo == TProtocoloRemoto::Ftps) {
    // TLS on both channels or no transfer; CCC_NONE keeps the control channel encrypted after
    // login.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTP_SSL_CCC, static_cast<long>(CURLFTPSSL_CCC_NONE));
  }
  if (D.Protocolo == TProtocoloRemoto::S3) {
    // For Regiao "us-east-1" curl signs as "aws:amz:us-east-1:s3". curl copies string options, so
    // the local string may go out of scope.
    const std::string assinatura = "aws:amz:" + D.Regiao + ":s3";
    curl_easy_setopt(c, CURLOPT_AWS_SIGV4, assinatura.c_str());
  }
  // Given as options, never in the URL: curl keeps them out of its texts.
  if (!D.Usuario.empty()) curl_easy_setopt(c, CURLOPT_USERNAME, D.Usuario.c_str());
  const bool frase = D.Protocolo == TProtocoloRemoto::Sftp && !D.ChavePrivada.empty();
  if (!D.Senha.empty() && !frase) curl_easy_setopt(c, CURLOPT_PASSWORD, D.Senha.c_str());
}

TRequisicao::~TRequisicao() { curl_easy_cleanup(FCurl); }

// A Descritor below zero means no file was made. Close errors are swallowed because a destructor
// must not throw, and the file is removed either way.
TRequisicao::TArquivoHosts::~TArquivoHosts() {
  if (Descritor < 0) return;
  try {
    plataforma::FecharDescritor(Descritor, Caminho);
  } catch (...) {
  }
  std::error_code erro;
  std::filesystem::remove(Caminho, erro);
}

// Builds one offer per distinct key type of server:port, in the order OrdenarParaOferta gives, and
// each offer lists every key with its own type first. Keys A of type x and B of type y give the
// offers "A, B" and "B, A". Unsupported types are still recorded in FTiposOfertados for the
// refusal message, but get no offer. Problems go to FErroHosts instead of throwing.
void TRequisicao::PrepararHostsConhecidos(const TDestinoRemoto& D) {
  FArquivoHosts = ArquivoHostsConhecidos(D);
  std::string conteudo;
  const bool existe = plataforma::LerArquivo(FArquivoHosts, conteudo);
  const auto chaves = OrdenarParaOferta(ChavesDoHost(conteudo, D.Servidor, D.PortaEfetiva()));
  for (const auto& chave : chaves) {
    if (std::find(FTiposOfertados.begin(), FTiposOfertados.end(), chave.Tipo) !=
        FTiposOfertados.end())
      continue;
    FTiposOfertados.push_back(chave.Tipo);
    if (!TipoSuportado(chave.Tipo)) continue;
    std::vector<TChaveHost> primeiro, resto;
    for (const auto& outra : chaves) (outra.Tipo == chave.Tipo ? primeiro : resto).push_back(outra);
    primeiro.insert(primeiro.end(), resto.begin(), resto.end());
    FOfertas.push_back(LinhasHostsConhecidos(D.Servidor, D.PortaEfetiva(), primeiro));
  }
  const std::string nome = NomeHostConhecido(D.Servidor, D.PortaEfetiva());
  if (!existe)
    FErroHosts = "o arquivo de hosts conhecidos " + FArquivoHosts +
                 " não existe (crie-o com \"Testar conexão\" ou com ssh-keyscan)";
  else if (!TemAlgumaChave(conteudo))
    FErroHosts = "o arquivo de hosts conhecidos " + FArquivoHosts + " está vazio";
  else if (chaves.empty())
    FErroHosts =
        "o servidor " + nome + " não consta do arquivo de hosts conhecidos " + FArquivoHosts;
  else if (FOfertas.empty())
    FErroHosts = "nenhuma chave de " + nome + " em " + FArquivoHosts +
                 " é de um tipo que o cliente confere (ssh-ed25519, ecdsa-sha2-*, ssh-rsa)";
  // With no offer built, an empty one is added so GravarOferta(0) always has an entry and the
  // temporary file exists.
  if (FOfertas.empty()) FOfertas.emplace_back();
  std::string caminho = plataforma::DiretorioTemporario() + "velmarith-hosts.XXXXXX";
  FHosts.Descritor = plataforma::CriarArquivoUnico(caminho);
  FHosts.Caminho = caminho;
  GravarOferta(0);
}

// Truncating first keeps a shorter offer from leaving the tail of a longer earlier one.
void TRequisicao::GravarOferta(size_t AIndice) {
  plataforma::CortarEm(FHosts.Descritor, 0);
  plataforma::GravarTudo(FHosts.Descritor, FOfertas[AIndice].data(), FOfertas[AIndice].size(), 0);
}

// Probe mode: VerificarChave rejects every key, even a matching one, and Executar ignores
// FErroHosts. Call this before Executar so the added offer is tried last.
void TRequisicao::SoConsultarChave() {
  FConsulta = true;
  if (!FOfertas.back().empty()) FOfertas.emplace_back();  // the server's own choice
}

// Records the key shown and the match result for MotivoChave and Executar; only a match outside
// probe mode is accepted.
int TRequisicao::VerificarChave(CURL*, const curl_khkey*, const curl_khkey* AEncontrada,
                                curl_khmatch AResultado, void* AEu) {
  auto* eu = static_cast<TRequisicao*>(AEu);
  if (AEncontrada && AEncontrada->len > 0)
    eu->ChaveApresentada.assign(AEncontrada->key, AEncontrada->len);
  eu->ComparacaoChave = AResultado;
  return AResultado == CURLKHMATCH_OK && !eu->FConsulta ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

std::string TRequisicao::MotivoChave() const {
  const std::string chave =
      TipoDaChave(ChaveApresentada) + " " + ImpressaoDigital(ChaveApresentada);
  if (ComparacaoChave == CURLKHMATCH_MISMATCH)
    return "a chave do servidor não confere com a registrada no arquivo de hosts conhecidos " +
           FArquivoHosts + " (o servidor apresentou " + chave + ")";
  return "o servidor não consta do arquivo de hosts conhecidos " + FArquivoHosts + " (chave " +
         chave + ")";
}

// Each offer in turn while the server refuses the key exchange: it holds
// none of the types offered so far.
CURLcode TRequisicao::ExecutarOfertas() {
  // The first perform uses offer 0. Later offers are tried only with a hosts file, and only while
  // the failure is the key-exchange refusal. Clearing the error buffer makes each check read the
  // latest message.
  CURLcode resultado = curl_easy_perform(FCurl);
  for (size_t i = 1;
       FHosts.Descritor >= 0 && TrocaDeChavesRecusada(resultado, FErro) && i < FOfertas.size();
       ++i) {
    GravarOferta(i);
    FErro[0] = '\0';
    resultado = curl_easy_perform(FCurl);
  }
  return resultado;
}

void TRequisicao::Url(const std::string& AUrl) {
  curl_easy_setopt(FCurl, CURLOPT_URL, AUrl.c_str());
}

// Sends ATamanho bytes from AInicio, so one open file serves any S3 part. The file and the
// observer must outlive Executar; the observer sees exactly the bytes handed to curl.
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

// With a 512 KiB buffer and 100 bytes left it reads 100, and the next call returns 0, which ends
// the body. A read of 0 before that aborts; curl then reports CURLE_ABORTED_BY_CALLBACK, which
// Transitorio does not retry.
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

// Returning less than n makes curl fail with a write error, which is not transient.
size_t TRequisicao::Receber(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu) {
  auto* eu = static_cast<TRequisicao*>(AEu);
  const size_t n = ATamanho * AQuantidade;
  if (eu->FResposta.size() + n > LIMITE_RESPOSTA) return 0;  // fails the request
  eu->FResposta.append(ADados, n);
  return n;
}

// Headers past the limit are dropped, but n is still returned so the transfer goes on; every
// header block of the request accumulates.
size_t TRequisicao::ReceberCabecalho(char* ADados, size_t ATamanho, size_t AQuantidade, void* AEu) {
  auto* eu = static_cast<TRequisicao*>(AEu);
  const size_t n = ATamanho * AQuantidade;
  if (eu->FCabecalhos.size() + n <= LIMITE_RESPOSTA) eu->FCabecalhos.append(ADados, n);
  return n;
}

// A non-zero return aborts the transfer, and FInterrompida lets Executar report the stop instead
// of curl's abort code.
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

// Checks run in order: a known-hosts problem fails before any network use, a stop outranks any
// curl result, a rejected host key is final, and only then does Transitorio decide. For HTTPS,
// which curl reports in upper case, a status of 300 or more fails. Storage-full answers are final,
// while 5xx, 429 and 408 are retried, so 503 is transient and 403 is not.
void TRequisicao::Executar(const std::string& AContexto) {
  FResposta.clear();
  FCabecalhos.clear();
  FErro[0] = '\0';
  if (!FErroHosts.empty() && !FConsulta) throw EFalhaRemota(AContexto + ": " + FErroHosts, false);
  const CURLcode resultado = ExecutarOfertas();
  if (FInterrompida) throw EFalhaRemota(MENSAGEM_ENVIO_INTERROMPIDO, false);
  if (resultado != CURLE_OK) {
    std::string texto = *FErro != '\0' ? std::string(FErro) : curl_easy_strerror(resultado);
    if (!ChaveApresentada.empty() && ComparacaoChave != CURLKHMATCH_OK)
      throw EFalhaRemota(AContexto + ": " + MotivoChave() + " (" + texto + ")", false);
    if (FHosts.Descritor >= 0 && TrocaDeChavesRecusada(resultado, FErro)) {
      std::string tipos;
      for (const auto& tipo : FTiposOfertados) tipos += (tipos.empty() ? "" : ", ") + tipo;
      texto = "o servidor não aceitou nenhum dos tipos de chave listados para ele em " +
              FArquivoHosts + " (" + tipos +
              "); acrescente a chave ssh-ed25519 ou ecdsa do servidor (\"Testar conexão\" ou "
              "ssh-keyscan -t ed25519,ecdsa) (" +
              texto + ")";
    }
    throw EFalhaRemota(AContexto + ": " + texto, Transitorio(resultado));
  }
  char* esquema = nullptr;
  curl_easy_getinfo(FCurl, CURLINFO_SCHEME, &esquema);
  if (esquema && std::string(esquema) == "HTTPS") {
    const long status = StatusHttp();
    if (status >= 300) {
      std::string detalhe = ElementoXml(FResposta, "Code");
      // A full store or a quota: another attempt meets the same answer.
      if (status == 507 || detalhe == "InsufficientStorage" || detalhe == "XMinioStorageFull" ||
          detalhe == "QuotaExceeded" || detalhe == "EntityTooLarge")
        throw EFalhaRemota(AContexto + ": " + MENSAGEM_SEM_ESPACO + " (HTTP " +
                               std::to_string(status) + (detalhe.empty() ? "" : " " + detalhe) +
                               ")",
                           false);
      const std::string mensagem = ElementoXml(FResposta, "Message");
      if (!mensagem.empty()) detalhe += (detalhe.empty() ? "" : " - ") + mensagem;
      throw EFalhaRemota(AContexto + ": o servidor respondeu HTTP " + std::to_string(status) +
                             (detalhe.empty() ? "" : " (" + detalhe + ")"),
                         status >= 500 || status == 429 || status == 408);
    }
  }
}

// Tentativas counts every attempt: with 4 and 2000 ms, failures wait 2, 4 and 8 s, and the fourth
// is raised. Any exception other than a transient EFalhaRemota escapes at once, and a Tentativas
// of 1 or less means a single attempt.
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
      // Slices last at most 100 ms; the extra millisecond keeps the last slice above zero so the
      // loop does not spin.
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
          std::chrono::milliseconds(100), std::chrono::duration_cast<std::chrono::milliseconds>(
                                              fim - std::chrono::steady_clock::now()) +
                                              std::chrono::milliseconds(1)));
    }
    espera *= 2;
  }
}

// Every byte except letters, digits and "-._~" becomes %XX: "a b/c" gives "a%20b%2Fc".
std::string Escapar(const std::string& ATexto) {
  char* escapado = curl_easy_escape(nullptr, ATexto.data(), static_cast<int>(ATexto.size()));
  if (!escapado) throw EvmErro("Memória insuficiente para a cópia externa");
  std::string resultado(escapado);
  curl_free(escapado);
  return resultado;
}

// The size is read from the open file, so it describes the same file that will be streamed.
TArquivoC AbrirParaEnvio(const std::string& ACaminho, int64_t& ATamanho) {
  TArquivoC arquivo(std::fopen(ACaminho.c_str(), "rb"), &std::fclose);
  if (!arquivo) throw ErroSistema(errno);
  ATamanho = plataforma::TamanhoAberto(arquivo.get());
  return arquivo;
}

}  // namespace velmarith::remoto
