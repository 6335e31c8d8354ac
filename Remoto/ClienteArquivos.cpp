#include "Remoto/ClienteArquivos.h"

#include <memory>
#include <sstream>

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

void TClienteArquivos::Comandos(const std::vector<std::string>& AComandos,
                                const std::string& AContexto) {
  TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
  auto lista = NovaLista();
  for (const auto& comando : AComandos) Acrescentar(lista, comando);
  requisicao.Url(Raiz() + "/");
  curl_easy_setopt(requisicao.Handle(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(requisicao.Handle(), CURLOPT_QUOTE, lista.get());
  requisicao.Executar(AContexto);
}

std::vector<TArquivoRemoto> TClienteArquivos::Listar() {
  std::vector<TArquivoRemoto> arquivos;
  ComTentativas(FOpcoes, [&] {
    arquivos.clear();
    TRequisicao requisicao(FDestino, FOpcoes, Conexoes());
    requisicao.Url(UrlPasta());
    // FTP listings differ between servers; the bare names are standard.
    if (!Sftp()) curl_easy_setopt(requisicao.Handle(), CURLOPT_DIRLISTONLY, 1L);
    requisicao.Executar("Falha ao listar " + Local(""));
    arquivos = LerListagemArquivos(requisicao.Resposta(), Sftp());
  });
  return arquivos;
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
             : std::vector<std::string>{"RNFR " + de, "RNTO " + para};
  ComTentativas(FOpcoes,
                [&] { Comandos(comandos, "Falha ao renomear a cópia em " + Local(APara)); });
}

void TClienteArquivos::Excluir(const std::string& ANome) {
  const std::string caminho = CaminhoComando(ANome);
  const std::string comando = Sftp() ? "rm " + Aspas(caminho) : "DELE " + caminho;
  ComTentativas(FOpcoes, [&] { Comandos({comando}, "Falha ao excluir " + Local(ANome)); });
}

void TClienteArquivos::ExcluirSemFalhar(const std::string& ANome) {
  try {
    const std::string caminho = CaminhoComando(ANome);
    Comandos({Sftp() ? "rm " + Aspas(caminho) : "DELE " + caminho}, "");
  } catch (...) {
    // The connection may be what failed; the next run removes the leftover.
  }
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
      requisicao.Executar("Falha ao enviar a cópia para " + Local(ANome));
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
