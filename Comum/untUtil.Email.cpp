// The log mailer: one HTML mail over SMTP with implicit TLS and login.
#include "untUtil.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "ConfiguracaoInstalacao.h"
#include "Erros.h"
#include "IniFile.h"
#include "MensagemEmail.h"
#include "Plataforma/Arquivos.h"

namespace velmarith {
namespace {

struct TContaEmail {
  std::string Remetente, Servidor, Senha, CertificadosCa;
  int64_t Porta = 465;
};

// The account lives in the installation's email.ini, readable by the
// service's account only; it is read for every mail, so an edit takes effect
// without a restart.
TContaEmail LerConta() {
  const TIniFile arquivo(ArquivoInstalacao("email.ini"));
  TContaEmail conta;
  conta.Remetente = arquivo.ReadString("EMAIL", "remetente", "");
  conta.Servidor = arquivo.ReadString("EMAIL", "servidor", "");
  conta.Senha = arquivo.ReadString("EMAIL", "senha", "");
  conta.Porta = arquivo.ReadInteger("EMAIL", "porta", 465);
  conta.CertificadosCa = arquivo.ReadString("EMAIL", "certificados_ca", "");
  if (conta.Remetente.empty() || conta.Servidor.empty()) {
    throw EvmErro("Conta de e-mail não configurada: informe remetente e servidor em " +
                  arquivo.FileName());
  }
  return conta;
}

std::vector<TAnexo> LerAnexos(const std::vector<std::string>& AAnexos) {
  std::vector<TAnexo> anexos;
  for (const auto& caminho : AAnexos) {
    TAnexo anexo;
    anexo.Nome = caminho.substr(caminho.rfind('/') + 1);
    if (!plataforma::LerArquivo(caminho, anexo.Bytes)) {
      throw EvmErro("Anexo não encontrado: " + caminho);
    }
    anexos.push_back(std::move(anexo));
  }
  return anexos;
}

struct TLeitura {
  const std::string* Texto;
  size_t Posicao = 0;
};

size_t LerMensagem(char* ABuffer, size_t ATamanho, size_t AQuantidade, void* ALeitura) {
  auto* leitura = static_cast<TLeitura*>(ALeitura);
  const size_t n = std::min(ATamanho * AQuantidade, leitura->Texto->size() - leitura->Posicao);
  std::memcpy(ABuffer, leitura->Texto->data() + leitura->Posicao, n);
  leitura->Posicao += n;
  return n;
}

// The whole dialogue of one mail, connection and TLS included: a stalled
// server costs at most this.
constexpr int LIMITE_EMAIL_SEGUNDOS = 120;

// curl asks about once a second; non-zero aborts the transfer.
int Cancelado(void* ACancelar, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(ACancelar)->load() ? 1 : 0;
}

using TCurl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using TListaCurl = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

void TvmUtil::EnviarEmail(const std::string& ADestinatarios, const std::string& AMensagem,
                          const std::vector<std::string>& AAnexos,
                          const std::atomic<bool>* ACancelar) {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  const TContaEmail conta = LerConta();
  const std::vector<TAnexo> anexos = LerAnexos(AAnexos);
  std::vector<std::string> destinatarios{conta.Remetente};  // the sending mailbox gets a copy
  for (auto& item : DividirDestinatarios(ADestinatarios)) destinatarios.push_back(std::move(item));
  const std::string mensagem =
      MontarMensagemEmail(conta.Remetente, destinatarios, AMensagem, anexos);

  TCurl curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw EvmErro("Falha ao enviar e-mail: o cliente SMTP não pôde ser criado");
  TListaCurl envelope(nullptr, &curl_slist_free_all);
  for (const auto& destinatario : destinatarios) {
    envelope.reset(curl_slist_append(envelope.release(), ("<" + destinatario + ">").c_str()));
  }
  TLeitura leitura{&mensagem};
  char erro[CURL_ERROR_SIZE] = "";
  const std::string url = "smtps://" + conta.Servidor + ":" + std::to_string(conta.Porta);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, conta.Remetente.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, conta.Senha.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + conta.Remetente + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, envelope.get());
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &LerMensagem);
  curl_easy_setopt(c, CURLOPT_READDATA, &leitura);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!conta.CertificadosCa.empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, conta.CertificadosCa.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(LIMITE_EMAIL_SEGUNDOS));
  if (ACancelar != nullptr) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Cancelado);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, ACancelar);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  const CURLcode resultado = curl_easy_perform(c);
  if (resultado != CURLE_OK) {
    // curl's texts name the failed step and the server's reply, never the
    // password.
    throw EvmErro("Falha ao enviar e-mail por " + conta.Servidor + ": " +
                  (*erro != '\0' ? std::string(erro) : curl_easy_strerror(resultado)));
  }
}

}  // namespace velmarith
