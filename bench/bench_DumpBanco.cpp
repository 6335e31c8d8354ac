// Runs the database backup job once against a server, for bench/dump_banco.sh
// to time against mariadb-dump. Modes:
//   job  HOST PORT USER PASSWORD DATABASE DESTINATION   the whole job (dump,
//        copy into the destination), no packing, no history
//   dump HOST PORT USER PASSWORD DATABASE FILE          the dump writer alone

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorDump.h"
#include "BancoDados/EscritorLinhas.h"
#include "BancoDados/LeituraFaixas.h"
#include "BancoDados/untBackupDataBase.h"

using namespace velmarith;

namespace {

void SoDump(const TParametrosConexao& AParametros, const std::string& AArquivo) {
  TConexaoMySQL conexao(AParametros);
  TEscritorDump::PrepararSessao(conexao);
  // Large tables on two connections sharing the snapshot, as the job does.
  std::string motivo;
  auto segunda = IniciarInstantaneoCompartilhado(conexao, AParametros, motivo);
  if (!segunda) std::fprintf(stderr, "one connection: %s\n", motivo.c_str());
  TEscritorLinhas escritor(AArquivo);
  TEscritorDump dump(conexao, escritor, [] {});
  dump.UsarSegundaConexao(segunda.get());
  dump.EscreverBanco();
  dump.EscreverViews();
  escritor.Fechar();
  conexao.Executar("COMMIT;");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s job|dump HOST PORT USER PASSWORD DATABASE TARGET\n", argv[0]);
    return 2;
  }
  const std::string modo = argv[1];
  TParametrosConexao p{argv[2], argv[4], argv[5], argv[6], std::atoi(argv[3])};
  auto inicio = std::chrono::steady_clock::now();
  try {
    if (modo == "dump") {
      SoDump(p, argv[7]);
    } else {
      TvmBackupDataBase backup;
      backup.Executar("bench", p.Server, p.User, p.Password, p.DataBase, p.Port, argv[7], false, "",
                      0, "", true);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::chrono::duration<double> tempo = std::chrono::steady_clock::now() - inicio;
  std::printf("%s: %.2f s\n", modo.c_str(), tempo.count());
  return 0;
}
