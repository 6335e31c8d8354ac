// The log mailer: one HTML mail over SMTP with implicit TLS and login.
#include "Comum/untUtil.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "Comum/ConfiguracaoInstalacao.h"
#include "Comum/ContaEmail.h"
#include "Comum/IniFile.h"
#include "Comum/MensagemEmail.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

// Loads each listed file into an attachment named after the text past its last "/". With no "/",
// rfind gives npos and npos + 1 wraps to 0, so "log.txt" stays "log.txt". The first file that
// cannot be read raises EvmErro, and no mail is sent.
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

// Cursor over the finished message during the upload: Texto points at the message and Posicao
// counts the bytes already handed to curl.
struct TLeitura {
  const std::string* Texto;
  size_t Posicao = 0;
};

// curl's read callback copies at most ATamanho * AQuantidade bytes from Posicao onward and
// advances Posicao. Once everything is out it returns 0, which ends the upload: a 70-byte message
// read through a 64-byte buffer goes as 64, then 6, then 0.
size_t LerMensagem(char* ABuffer, size_t ATamanho, size_t AQuantidade, void* ALeitura) {
  auto* leitura = static_cast<TLeitura*>(ALeitura);
  const size_t n = std::min(ATamanho * AQuantidade, leitura->Texto->size() - leitura->Posicao);
  std::memcpy(ABuffer, leitura->Texto->data() + leitura->Posicao, n);
  leitura->Posicao += n;
  return n;
}

// The server's replies as curl passes them on: the last whole line is kept.
int GuardarResposta(CURL*, curl_infotype ATipo, char* ADados, size_t ATamanho, void* AResposta) {
  // Only incoming header data, the server's reply lines, is looked at; returning 0 lets curl go
  // on.
  if (ATipo != CURLINFO_HEADER_IN) return 0;
  std::string linha(ADados, ATamanho);
  while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.pop_back();
  // Trailing CR and LF are dropped first, so a bare line ending leaves the previous reply in
  // place.
  if (!linha.empty()) *static_cast<std::string*>(AResposta) = std::move(linha);
  return 0;
}

// curl asks about once a second; non-zero aborts the transfer.
int Cancelado(void* ACancelar, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(ACancelar)->load() ? 1 : 0;
}

using TCurl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using TListaCurl = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

TContaEmail LerContaEmail(const std::string& AArquivo) {
  // An empty AArquivo means the installation's mail file.
  const TIniFile arquivo(AArquivo.empty() ? ArquivoInstalacao(ARQUIVO_EMAIL) : AArquivo);
  TContaEmail conta;
  conta.Remetente = arquivo.ReadString("EMAIL", "remetente", "");
  conta.Servidor = arquivo.ReadString("EMAIL", "servidor", "");
  conta.Senha = arquivo.ReadString("EMAIL", "senha", "");
  // A plain password in the file wins; the scrambled one is decoded only when the plain one is
  // empty.
  if (conta.Senha.empty())
    conta.Senha = TvmUtil::DecodeString(arquivo.ReadString("EMAIL", "senha_embaralhada", ""));
  conta.Porta = arquivo.ReadInteger("EMAIL", "porta", 465);
  conta.CertificadosCa = arquivo.ReadString("EMAIL", "certificados_ca", "");
  return conta;
}

void GravarContaEmail(const std::string& AArquivo, const TContaEmail& AConta) {
  // Checked before the file is created, so a password that cannot be stored leaves no file behind.
  TvmUtil::ValidarSenhaArmazenavel(AConta.Senha);
  plataforma::CriarArquivoPrivado(AArquivo);
  // The plain key is written empty so that LerContaEmail falls through to the scrambled one.
  TIniFile(AArquivo).WriteStrings("EMAIL",
                                  {{"remetente", AConta.Remetente},
                                   {"servidor", AConta.Servidor},
                                   {"senha", ""},
                                   {"porta", std::to_string(AConta.Porta)},
                                   {"certificados_ca", AConta.CertificadosCa},
                                   {"senha_embaralhada", TvmUtil::EncodeString(AConta.Senha)}});
}

std::string EnviarEmailPelaConta(const TContaEmail& AConta, const std::string& ADestinatarios,
                                 const std::string& AMensagem,
                                 const std::vector<std::string>& AAnexos,
                                 const std::atomic<bool>* ACancelar, int ALimiteSegundos) {
  static std::once_flag iniciado;
  // curl's global setup runs once per process, before the first handle, even when several threads
  // send at the same time.
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  const std::vector<TAnexo> anexos = LerAnexos(AAnexos);
  std::vector<std::string> destinatarios{AConta.Remetente};  // the sending mailbox gets a copy
  for (auto& item : DividirDestinatarios(ADestinatarios)) destinatarios.push_back(std::move(item));
  const std::string mensagem =
      MontarMensagemEmail(AConta.Remetente, destinatarios, AMensagem, anexos);

  // Before the handle: its clean-up (QUIT) still reports into them.
  char erro[CURL_ERROR_SIZE] = "";
  std::string resposta;
  TCurl curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw EvmErro("Falha ao enviar e-mail: o cliente SMTP não pôde ser criado");
  TListaCurl envelope(nullptr, &curl_slist_free_all);
  for (const auto& destinatario : destinatarios) {
    // release hands the list to curl_slist_append, which returns the new head, and reset takes
    // ownership of that head back. Each address is bracketed, as in "<a@b>".
    envelope.reset(curl_slist_append(envelope.release(), ("<" + destinatario + ">").c_str()));
  }
  TLeitura leitura{&mensagem};
  const std::string url = "smtps://" + AConta.Servidor + ":" + std::to_string(AConta.Porta);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, AConta.Remetente.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, AConta.Senha.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + AConta.Remetente + ">").c_str());
  // curl reads this list during perform, so envelope has to outlive that call, as it does here.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, envelope.get());
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &LerMensagem);
  curl_easy_setopt(c, CURLOPT_READDATA, &leitura);
  // Upload mode makes curl send the message body through LerMensagem.
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!AConta.CertificadosCa.empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, AConta.CertificadosCa.c_str());
  // Connecting gets at most 30 seconds of the overall limit: a limit of 120 gives 30, and a limit
  // of 10 gives 10.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::min(30, ALimiteSegundos)));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(ALimiteSegundos));
  if (ACancelar != nullptr) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Cancelado);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, ACancelar);
    // Unless NOPROGRESS is set to 0, curl never calls the progress function and the flag would go
    // unread.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  // Only what the server says is kept (never what we send: the login).
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &GuardarResposta);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &resposta);
  // VERBOSE is what makes curl call the debug function at all.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  // NOSIGNAL keeps libcurl from using signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  const CURLcode resultado = curl_easy_perform(c);
  // Copied now because the handle's clean-up at scope end still writes into resposta, and the
  // value returned must be the reply to the message itself.
  const std::string respostaMensagem = resposta;
  if (resultado != CURLE_OK) {
    // curl's texts name the failed step, never the password.
    std::string texto = "Falha ao enviar e-mail por " + AConta.Servidor + ": " +
                        (*erro != '\0' ? std::string(erro) : curl_easy_strerror(resultado));
    // The server's last reply line, when there is one, follows curl's text.
    if (!resposta.empty()) texto += " (resposta do servidor: " + resposta + ")";
    throw EvmErro(texto);
  }
  // On success the server's last reply line before clean-up is returned.
  return respostaMensagem;
}

void TvmUtil::EnviarEmail(const std::string& ADestinatarios, const std::string& AMensagem,
                          const std::vector<std::string>& AAnexos,
                          const std::atomic<bool>* ACancelar) {
  // Read for every mail, so an edit takes effect without a restart.
  const TContaEmail conta = LerContaEmail();
  // Only sender and server are required; an empty password goes to curl as it is.
  if (conta.Remetente.empty() || conta.Servidor.empty()) {
    throw EvmErro("Conta de e-mail não configurada: informe remetente e servidor em " +
                  ArquivoInstalacao(ARQUIVO_EMAIL));
  }
  EnviarEmailPelaConta(conta, ADestinatarios, AMensagem, AAnexos, ACancelar);
}

}  // namespace velmarith
