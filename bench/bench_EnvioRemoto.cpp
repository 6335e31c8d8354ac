// The off-site upload benchmark's program (driven by bench/envio_remoto.sh):
//
//   bench_EnvioRemoto servir SFTP|FTPS|S3
//     starts the tests' server of that protocol on a loopback port, prints
//     the destination as shell assignments, then "PRONTO", and serves until
//     its standard input closes.
//   bench_EnvioRemoto enviar ARQUIVO NOME
//     uploads ARQUIVO as NOME with the service's client, to the destination
//     in the environment (the assignments above; the secret in
//     VELMARITH_REMOTO_SENHA, never in an argument).
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "Apoio/ServidoresRemotos.h"
#include "Remoto/ClienteRemoto.h"

namespace {

using namespace velmarith;

std::string Ambiente(const char* ANome) {
  const char* valor = std::getenv(ANome);
  return valor ? valor : "";
}

// Single quotes for the shell: what is inside is taken as it stands.
std::string Aspas(const std::string& ATexto) {
  std::string resultado = "'";
  for (char c : ATexto) resultado += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return resultado + "'";
}

int Servir(const std::string& AProtocolo) {
  std::unique_ptr<testes::TServidorRemoto> servidor;
  if (AProtocolo == "SFTP")
    servidor = std::make_unique<testes::TServidorSftp>();
  else if (AProtocolo == "FTPS")
    servidor = std::make_unique<testes::TServidorFtps>();
  else if (AProtocolo == "S3")
    servidor = std::make_unique<testes::TServidorS3>();
  else
    return 2;
  const TDestinoRemoto d = servidor->Destino("bench");
  std::cout << "VELMARITH_REMOTO_PROTOCOLO=" << AProtocolo << "\n"
            << "VELMARITH_REMOTO_SERVIDOR=" << Aspas(d.Servidor) << "\n"
            << "VELMARITH_REMOTO_PORTA=" << d.Porta << "\n"
            << "VELMARITH_REMOTO_PASTA=" << Aspas(d.Pasta) << "\n"
            << "VELMARITH_REMOTO_BUCKET=" << Aspas(d.Bucket) << "\n"
            << "VELMARITH_REMOTO_USUARIO=" << Aspas(d.Usuario) << "\n"
            << "VELMARITH_REMOTO_SENHA=" << Aspas(d.Senha) << "\n"
            << "VELMARITH_REMOTO_CHAVE=" << Aspas(d.ChavePrivada) << "\n"
            << "VELMARITH_REMOTO_HOSTS=" << Aspas(d.HostsConhecidos) << "\n"
            << "VELMARITH_REMOTO_CA=" << Aspas(d.CertificadosCa) << "\n"
            << "PRONTO" << std::endl;
  std::string linha;
  while (std::getline(std::cin, linha)) {
  }
  return 0;
}

int Enviar(const std::string& AArquivo, const std::string& ANome) {
  TDestinoRemoto d;
  d.Protocolo = ProtocoloPorNome(Ambiente("VELMARITH_REMOTO_PROTOCOLO"));
  d.Servidor = Ambiente("VELMARITH_REMOTO_SERVIDOR");
  d.Porta = std::atoi(Ambiente("VELMARITH_REMOTO_PORTA").c_str());
  d.Pasta = Ambiente("VELMARITH_REMOTO_PASTA");
  d.Bucket = Ambiente("VELMARITH_REMOTO_BUCKET");
  d.Usuario = Ambiente("VELMARITH_REMOTO_USUARIO");
  d.Senha = Ambiente("VELMARITH_REMOTO_SENHA");
  d.ChavePrivada = Ambiente("VELMARITH_REMOTO_CHAVE");
  d.HostsConhecidos = Ambiente("VELMARITH_REMOTO_HOSTS");
  d.CertificadosCa = Ambiente("VELMARITH_REMOTO_CA");
  CriarClienteRemoto(d)->Enviar(AArquivo, ANome);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "servir" && argc == 3) return Servir(argv[2]);
    if (modo == "enviar" && argc == 4) return Enviar(argv[2], argv[3]);
    std::cerr << "usage: bench_EnvioRemoto servir SFTP|FTPS|S3 | enviar ARQUIVO NOME\n";
    return 2;
  } catch (const std::exception& erro) {
    std::cerr << erro.what() << "\n";
    return 1;
  }
}
