#pragma once
// The client of the file-transfer servers: SFTP (host key checked against a
// known-hosts file, login by private key and/or password) and FTP with
// explicit TLS on the control and data connections.

#include "Remoto/ClienteRemoto.h"
#include "Remoto/CurlRemoto.h"

namespace velmarith::remoto {

class TClienteArquivos final : public TClienteRemoto {
 public:
  TClienteArquivos(TDestinoRemoto ADestino, TOpcoesEnvio AOpcoes);
  void Enviar(const std::string& AArquivo, const std::string& ANome) override;
  std::vector<TArquivoRemoto> Listar() override;
  void Excluir(const std::string& ANome) override;
  std::string Local(const std::string& ANome) const override;

 private:
  bool Sftp() const { return FDestino.Protocolo == TProtocoloRemoto::Sftp; }
  // SFTP reuses its login between requests; FTP does not, since a kept
  // connection stays in the folder of the last transfer and the rename and
  // delete commands name their files from the login folder.
  CURLSH* Conexoes() const { return Sftp() ? FConexoes.get() : nullptr; }
  std::string Raiz() const;
  std::string UrlPasta() const;
  // The path of ANome as the server's commands take it.
  std::string CaminhoComando(const std::string& ANome) const;
  // The folder's listing by FTP, in the form FListagemFtp names.
  std::string ListagemFtp();
  // Runs the commands; returns what they printed (SFTP's statvfs).
  std::string Comandos(const std::vector<std::string>& AComandos, const std::string& AContexto);
  // Whether the failed upload AEnvio of AArquivo met a full disk on the
  // server, with ARestante bytes still to write.
  bool SemEspaco(const TRequisicao& AEnvio, int64_t ARestante, const std::string& AArquivo);
  int64_t TamanhoRemoto(const std::string& ANome);
  void Renomear(const std::string& ADe, const std::string& APara);
  void ExcluirSemFalhar(const std::string& ANome);

  TDestinoRemoto FDestino;
  TOpcoesEnvio FOpcoes;
  TConexoesCurl FConexoes = NovasConexoes();
  std::vector<std::string> FSegmentos;  // the folder, one name per level
  bool FAbsoluta = false;
  enum class TListagemFtp { Mlsd, ListaLonga };
  TListagemFtp FListagemFtp = TListagemFtp::Mlsd;  // until the server refuses MLSD
};

}  // namespace velmarith::remoto
