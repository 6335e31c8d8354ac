#include "Remoto/ClienteArquivos.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>

#include "Remoto/CurlRemoto.h"
#include "Remoto/ListagemRemota.h"

namespace velmarith::remoto {
namespace {

// A path inside double quotes, as the SFTP commands of curl take it.
std::string Aspas(const std::string& ATexto) {
  std::string resultado = "\"";
  for (char c : ATexto) {
    if (c == '"' || c == '\\') resultado += '\\';
    resultado += c;
  }
  return resultado + "\"";
}

std::string Juntar(const std::vector<std::string>& AItens, bool AEscapar) {
  std::string resultado;
  for (const auto& item : AItens) {
    if (!resultado.empty()) resultado += '/';
    resultado += AEscapar ? Escapar(item) : item;
  }
  return resultado;
}

}  // namespace

TClienteArquivos::TClienteArquivos(TDestinoRemoto ADestino, TOpcoesEnvio AOpcoes)
    : FDestino(std::move(ADestino)), FOpcoes(std::move(AOpcoes)) {
  FAbsoluta = FDestino.Pasta.starts_with('/');
  std::istringstream partes(FDestino.Pasta);
  for (std::string parte; std::getline(partes, parte, '/');)
    if (!parte.empty() && parte != ".") FSegmentos.push_back(parte);
}

std::string TClienteArquivos::Raiz() const {
  return std::string(Sftp() ? "sftp://" : "ftp://") + FDestino.Servidor + ":" +
         std::to_string(FDestino.PortaEfetiva());
}

std::string TClienteArquivos::UrlPasta() const {
  std::string caminho;
  if (Sftp())
    caminho = FAbsoluta ? "/" : "/~/";
  else
    caminho = FAbsoluta ? "/%2F" : "/";
  caminho += Juntar(FSegmentos, true);
  if (!caminho.ends_with('/')) caminho += '/';
  return Raiz() + caminho;
}

std::string TClienteArquivos::CaminhoComando(const std::string& ANome) const {
  std::string pasta = Juntar(FSegmentos, false);
  if (FAbsoluta)
    pasta = "/" + pasta;
  else if (Sftp())
    pasta = "/~/" + pasta;
  if (!pasta.empty() && !pasta.ends_with('/')) pasta += '/';
  return pasta + ANome;
}

std::string TClienteArquivos::Local(const std::string& ANome) const {
  std::string pasta = Juntar(FSegmentos, false);
  return std::string(Sftp() ? "sftp://" : "ftps://") + FDestino.Servidor + ":" +
         std::to_string(FDestino.PortaEfetiva()) + (FAbsoluta ? "/" : (Sftp() ? "/~/" : "/")) +
         pasta + (pasta.empty() ? "" : "/") + ANome;
}

std::string TClienteArquivos::Comandos(const std::vector<std::string>& AComandos,
                                       const std::string& AContexto) {
  TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
  auto lista = NovaLista();
  for (const auto& comando : AComandos) Acrescentar(lista, comando);
  requisicao.Url(Raiz() + "/");
  curl_easy_setopt(requisicao.Handle(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(requisicao.Handle(), CURLOPT_QUOTE, lista.get());
  requisicao.Executar(AContexto);
  return requisicao.Cabecalhos();
}

bool TClienteArquivos::SemEspaco(const TRequisicao& AEnvio, int64_t ARestante,
                                 const std::string& AArquivo) {
  if (!Sftp()) {
    // FTP's replies for a full disk: 452 (insufficient storage), 552
    // (exceeded storage allocation).
    const long codigo = AEnvio.StatusHttp();
    if (codigo == 452 || codigo == 552) return true;
    // The server cut the data connection and its reply was never read
    // (150, 125), or it said only that it could not write (451, vsftpd's
    // answer to a full disk): whether it can still write one byte tells.
    if (codigo != 150 && codigo != 125 && codigo != 451) return false;
    const std::string sonda = NomeTemporarioRemoto("espaco-livre");
    bool cheio = false;
    try {
      int64_t tamanho = 0;
      TArquivoC arquivo = AbrirParaEnvio(AArquivo, tamanho);
      TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
      requisicao.Url(UrlPasta() + Escapar(sonda));
      requisicao.EnviarArquivo(arquivo.get(), 0, std::min<int64_t>(tamanho, 1));
      try {
        requisicao.Executar("");
      } catch (const EFalhaRemota&) {
        const long resposta = requisicao.StatusHttp();
        cheio = resposta == 451 || resposta == 452 || resposta == 552;
      }
    } catch (...) {
    }
    ExcluirSemFalhar(sonda);
    return cheio;
  }
  // OpenSSH's server reports a full disk as a plain failure: the free space
  // of the folder tells, asked before the partial is removed.
  try {
    std::string pasta = CaminhoComando("");
    if (pasta.empty()) pasta = ".";
    std::istringstream linhas(Comandos({"statvfs " + Aspas(pasta)}, ""));
    int64_t livres = -1, bloco = -1;
    for (std::string linha; std::getline(linhas, linha);) {
      if (linha.starts_with("f_bavail: ")) livres = std::stoll(linha.substr(10));
      if (linha.starts_with("f_frsize: ")) bloco = std::stoll(linha.substr(10));
    }
    return livres >= 0 && bloco > 0 && livres <= std::max<int64_t>(ARestante, 1) / bloco;
  } catch (...) {
    return false;  // no answer: the failure stays as it was
  }
}

std::vector<TArquivoRemoto> TClienteArquivos::Listar() {
  std::vector<TArquivoRemoto> arquivos;
  ComTentativas(FOpcoes, [&] {
    arquivos.clear();
    std::string resposta;
    if (Sftp()) {
      TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
      requisicao.Url(UrlPasta());
      requisicao.Executar("Falha ao listar " + Local(""));
      resposta = requisicao.Resposta();
    } else {
      resposta = ListagemFtp();
    }
    std::istringstream linhas(resposta);
    for (std::string linha; std::getline(linhas, linha);) {
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      TArquivoRemoto arquivo;
      const bool lida = !Sftp() && FListagemFtp == TListagemFtp::Mlsd
                            ? LerLinhaMlsd(linha, arquivo)
                            : LerLinhaLonga(linha, arquivo);
      if (lida && arquivo.Nome != "." && arquivo.Nome != "..") arquivos.push_back(arquivo);
    }
  });
  return arquivos;
}

std::string TClienteArquivos::ListagemFtp() {
  // The plain listing hides dot files on most servers, and with them the
  // hidden leftovers of uploads cut short: MLSD lists every name; a server
  // without it gets "LIST -a".
  for (;;) {
    TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
    requisicao.Url(UrlPasta());
    const bool mlsd = FListagemFtp == TListagemFtp::Mlsd;
    curl_easy_setopt(requisicao.Handle(), CURLOPT_CUSTOMREQUEST, mlsd ? "MLSD" : "LIST -a");
    try {
      requisicao.Executar("Falha ao listar " + Local(""));
      return requisicao.Resposta();
    } catch (const EFalhaRemota&) {
      const long codigo = requisicao.StatusHttp();
      if (!mlsd || (codigo != 500 && codigo != 501 && codigo != 502 && codigo != 504)) throw;
      FListagemFtp = TListagemFtp::ListaLonga;
    }
  }
}

int64_t TClienteArquivos::TamanhoRemoto(const std::string& ANome) {
  if (Sftp()) {
    for (const auto& arquivo : Listar())
      if (arquivo.Nome == ANome) return arquivo.Tamanho;
    return -1;
  }
  curl_off_t tamanho = -1;
  ComTentativas(FOpcoes, [&] {
    TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
    requisicao.Url(UrlPasta() + Escapar(ANome));
    curl_easy_setopt(requisicao.Handle(), CURLOPT_NOBODY, 1L);
    requisicao.Executar("Falha ao conferir " + Local(ANome));
    curl_easy_getinfo(requisicao.Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
  });
  return tamanho;
}

void TClienteArquivos::Renomear(const std::string& ADe, const std::string& APara) {
  const std::string de = CaminhoComando(ADe), para = CaminhoComando(APara);
  // An SFTP server keeps an existing name; the copy of the same name (time
  // stamps off) goes only now, when its successor is whole. "*": no error
  // when there is none.
  const std::vector<std::string> comandos =
      Sftp() ? std::vector<std::string>{"*rm " + Aspas(para),
                                        "rename " + Aspas(de) + " " + Aspas(para)}
             // The copy is for this login alone (SFTP creates it so); a server
             // that refuses SITE CHMOD keeps the mode its umask gives.
             : std::vector<std::string>{"*SITE CHMOD 600 " + de, "RNFR " + de, "RNTO " + para};
  ComTentativas(FOpcoes,
                [&] { Comandos(comandos, "Falha ao renomear a cópia em " + Local(APara)); });
}

void TClienteArquivos::Excluir(const std::string& ANome) {
  const std::string caminho = CaminhoComando(ANome);
  const std::string comando = Sftp() ? "rm " + Aspas(caminho) : "DELE " + caminho;
  ComTentativas(FOpcoes, [&] { Comandos({comando}, "Falha ao excluir " + Local(ANome)); });
}

void TClienteArquivos::ExcluirSemFalhar(const std::string& ANome) {
  // A stop or cancel that cut the upload short must not cut this short too.
  auto interromper = std::exchange(FOpcoes.Interromper, nullptr);
  try {
    const std::string caminho = CaminhoComando(ANome);
    Comandos({Sftp() ? "rm " + Aspas(caminho) : "DELE " + caminho}, "");
  } catch (...) {
    // The connection may be what failed; the next run removes the leftover.
  }
  FOpcoes.Interromper = std::move(interromper);
}

void TClienteArquivos::Enviar(const std::string& AArquivo, const std::string& ANome) {
  if (ANome.find_first_of(std::string("/\r\n\0", 4)) != std::string::npos)
    throw EvmErro("Nome inválido para a cópia externa: " + ANome);
  const std::string temporario = NomeTemporarioRemoto(ANome);
  int64_t tamanho = 0;
  try {
    ComTentativas(FOpcoes, [&] {
      TArquivoC arquivo = AbrirParaEnvio(AArquivo, tamanho);
      TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
      requisicao.Url(UrlPasta() + Escapar(temporario));
      curl_easy_setopt(requisicao.Handle(), CURLOPT_FTP_CREATE_MISSING_DIRS,
                       static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
      requisicao.EnviarArquivo(arquivo.get(), 0, tamanho);
      const std::string contexto = "Falha ao enviar a cópia para " + Local(ANome);
      try {
        requisicao.Executar(contexto);
      } catch (const EFalhaRemota& erro) {
        if (FOpcoes.Interromper && FOpcoes.Interromper()) throw;
        curl_off_t enviados = 0;
        curl_easy_getinfo(requisicao.Handle(), CURLINFO_SIZE_UPLOAD_T, &enviados);
        if (!SemEspaco(requisicao, tamanho - enviados, AArquivo)) throw;
        // Another attempt would meet the same full disk.
        throw EFalhaRemota(contexto + ": " + MENSAGEM_SEM_ESPACO + " (" + erro.what() + ")", false);
      }
    });
    const int64_t remoto = TamanhoRemoto(temporario);
    if (remoto != tamanho)
      throw EvmErro("A cópia enviada para " + Local(ANome) + " tem " + std::to_string(remoto) +
                    " bytes; o arquivo local tem " + std::to_string(tamanho));
    Renomear(temporario, ANome);
  } catch (...) {
    ExcluirSemFalhar(temporario);
    throw;
  }
}

}  // namespace velmarith::remoto
