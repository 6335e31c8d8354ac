/*
 * Names the hidden temporary file an upload is written under, and picks the remote client for a
 * destination's protocol after checking the settings that protocol needs.
 */
#include "Remoto/ClienteRemoto.h"

#include "Plataforma/Erros.h"
#include "Remoto/ClienteArquivos.h"
#include "Remoto/ClienteS3.h"

namespace velmarith {

// For example, "copia.zip" gives ".copia.zip.parcial".
std::string NomeTemporarioRemoto(const std::string& ANome) { return "." + ANome + ".parcial"; }

std::unique_ptr<TClienteRemoto> CriarClienteRemoto(const TDestinoRemoto& D, TOpcoesEnvio AOpcoes) {
  // The server is validated only for an active destination; the per-protocol checks below run
  // either way.
  if (D.Ativo()) ValidarServidorRemoto(D);
  switch (D.Protocolo) {
    case TProtocoloRemoto::Sftp:
    case TProtocoloRemoto::Ftps:
      if (D.Servidor.empty()) throw EvmErro("Servidor da cópia externa não informado");
      // SFTP needs a private key or a password, while FTPS is accepted with neither.
      if (D.Protocolo == TProtocoloRemoto::Sftp && D.ChavePrivada.empty() && D.Senha.empty())
        throw EvmErro("Informe a chave privada ou a senha da cópia externa por SFTP");
      return std::make_unique<remoto::TClienteArquivos>(D, std::move(AOpcoes));
    case TProtocoloRemoto::S3:
      if (D.Bucket.empty()) throw EvmErro("Bucket da cópia externa não informado");
      if (D.Usuario.empty() || D.Senha.empty())
        throw EvmErro("Informe a chave de acesso e o segredo da cópia externa por S3");
      return std::make_unique<remoto::TClienteS3>(D, std::move(AOpcoes));
    case TProtocoloRemoto::Nenhum:
      throw EvmErro("Cópia externa não configurada");
    // Any other protocol value is reported by NomeProtocoloLido.
    default:
      throw EvmErro("Protocolo de cópia externa desconhecido: \"" + D.NomeProtocoloLido + "\"");
  }
}

}  // namespace velmarith
