/*
 * Asks an SFTP server for its host key without logging in, compares it with the destination's
 * known-hosts file, and appends a line for a key the file does not know. The query and the
 * registration both rely on Situacao, which scans the file's entries for the server and port and
 * matches first by key type, then by decoded blob. Registration rereads the file before writing,
 * so a key recorded in the meantime is refused.
 */
#include "Remoto/ChaveServidor.h"

#include "Comum/ConfiguracaoInstalacao.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Remoto/CurlRemoto.h"
#include "Remoto/HostsConhecidos.h"

namespace velmarith {

using namespace remoto;

std::string ArquivoHostsConhecidos(const TDestinoRemoto& D) {
  return D.HostsConhecidos.empty() ? ArquivoInstalacao("known_hosts") : D.HostsConhecidos;
}

namespace {

// How the file's keys for the server compare with ABlob of type ATipo.
TSituacaoChave Situacao(const TDestinoRemoto& D, const std::string& ATipo,
                        const std::string& ABlob) {
  std::string conteudo;
  plataforma::LerArquivo(ArquivoHostsConhecidos(D), conteudo);
  TSituacaoChave situacao = TSituacaoChave::Desconhecida;
  for (const auto& listada : ChavesDoHost(conteudo, D.Servidor, D.PortaEfetiva())) {
    if (listada.Tipo != ATipo) continue;
    // A matching blob returns at once; a mismatch only marks Divergente and the scan goes on, so a
    // server listed with several keys of one type is Conhecida when any of them matches.
    if (DeBase64(listada.Chave) == ABlob) return TSituacaoChave::Conhecida;
    situacao = TSituacaoChave::Divergente;
  }
  return situacao;
}

}  // namespace

TChaveServidor ConsultarChaveServidor(const TDestinoRemoto& D, const TOpcoesEnvio& AOpcoes) {
  if (D.Protocolo != TProtocoloRemoto::Sftp)
    throw EvmErro("A chave do servidor só se confere em destinos SFTP");
  if (D.Servidor.empty()) throw EvmErro("Servidor da cópia externa não informado");
  TRequisicao requisicao(D, AOpcoes);
  requisicao.SoConsultarChave();
  requisicao.Url("sftp://" + D.Servidor + ":" + std::to_string(D.PortaEfetiva()) + "/");
  try {
    requisicao.Executar("Falha ao obter a chave do servidor " + D.Servidor);
  } catch (const EFalhaRemota&) {
    // A failed request still counts when a key was captured before the failure; only a failure
    // with no key is rethrown.
    if (requisicao.ChaveApresentada.empty()) throw;
  }
  if (requisicao.ChaveApresentada.empty())
    throw EvmErro("O servidor " + D.Servidor + " não apresentou chave");
  TChaveServidor chave;
  chave.Tipo = TipoDaChave(requisicao.ChaveApresentada);
  chave.Chave = Base64(requisicao.ChaveApresentada);
  chave.ImpressaoDigital = ImpressaoDigital(requisicao.ChaveApresentada);
  // Compared here rather than by the library: the same rule for every
  // offer, including the last one, which the file's keys did not steer.
  chave.Situacao = Situacao(D, chave.Tipo, requisicao.ChaveApresentada);
  return chave;
}

void RegistrarChaveServidor(const TDestinoRemoto& D, const TChaveServidor& AChave) {
  // The file as it is now: it may have changed since the key was taken.
  const TSituacaoChave situacao = Situacao(D, AChave.Tipo, DeBase64(AChave.Chave));
  // Both the state stored in AChave and the file's current state must be Desconhecida; the message
  // follows the current state.
  if (AChave.Situacao != TSituacaoChave::Desconhecida || situacao != TSituacaoChave::Desconhecida)
    throw EvmErro(situacao == TSituacaoChave::Conhecida
                      ? "A chave do servidor já consta do arquivo de hosts conhecidos"
                      : "A chave do servidor difere da registrada; corrija o arquivo de hosts "
                        "conhecidos à mão");
  if (!TipoSuportado(AChave.Tipo) || DeBase64(AChave.Chave).empty())
    throw EvmErro("Chave de servidor inválida: " + AChave.Tipo);
  const std::string arquivo = ArquivoHostsConhecidos(D);
  const std::string linha =
      LinhasHostsConhecidos(D.Servidor, D.PortaEfetiva(), {{AChave.Tipo, AChave.Chave}});
  std::string conteudo;
  // A non-empty file lacking a final newline is rewritten whole with one added, so the new line
  // does not join the last one; otherwise the line is appended.
  if (plataforma::LerArquivo(arquivo, conteudo) && !conteudo.empty() && !conteudo.ends_with('\n'))
    plataforma::GravarArquivoAtomico(arquivo, conteudo + "\n" + linha);
  else
    plataforma::AcrescentarArquivo(arquivo, linha);
}

}  // namespace velmarith
