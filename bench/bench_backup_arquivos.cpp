// The file backup, run by hand on a tree, for the benchmark script
// (backup_arquivos.sh). Modes:
//   zip     ORIGEM DESTINO SENHA  archive mode of the job, end to end
//   zip-aes ORIGEM DESTINO SENHA  the same with AES-256 encryption
//   pasta   ORIGEM DESTINO        folder mode of the job, end to end
//   pasta-conteudo ORIGEM DESTINO the same, its check comparing contents too
//   direto  ORIGEM ZIP SENHA      packing straight from the sources
//   preparo ORIGEM ZIP SENHA      copying the sources into a staging folder
//                                 first and packing that folder
//   incremental ORIGEM DESTINO HISTORICO yyyymmdd_hhnnss
//                                 an incremental run of a time-stamped
//                                 archive task (a full one when the chain
//                                 has none), stamped with the time given
#include <cstdio>
#include <filesystem>
#include <string>

#include "Arquivos/BackupArquivos.h"
#include "Arquivos/FileManager.Compress.h"
#include "Arquivos/FileManager.Util.h"
#include "Comum/untUtil.h"

using namespace velmarith;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "uso: %s zip|zip-aes|pasta|pasta-conteudo|direto|preparo ORIGEM DESTINO [SENHA]\n",
                 argv[0]);
    return 2;
  }
  const std::string modo = argv[1], origem = argv[2], destino = argv[3];
  const std::string senha = argc > 4 ? argv[4] : "";
  try {
    if (modo == "incremental" && argc > 5) {
      const std::string m = argv[5];
      TRelogioFixo relogio(CriarDataHora(std::stoi(m.substr(0, 4)), std::stoi(m.substr(4, 2)),
                                         std::stoi(m.substr(6, 2)), std::stoi(m.substr(9, 2)),
                                         std::stoi(m.substr(11, 2)), std::stoi(m.substr(13, 2))));
      TExecucaoArquivo execucao;
      execucao.Tipo = TTipoExecucao::Incremental;
      const bool ok = ExecutarBackupArquivos("{BENCH}", "BENCH", origem, destino, true, {}, 0, "",
                                             "", true, relogio, argv[4], {}, {}, nullptr, execucao);
      return ok ? 0 : 1;
    }
    const bool pasta = modo == "pasta" || modo == "pasta-conteudo";
    if (modo == "zip" || modo == "zip-aes" || pasta) {
      const TSenhaZip senhaZip(
          senha, modo == "zip-aes" ? TCriptografiaZip::Aes256 : TCriptografiaZip::Tradicional);
      TOpcoesVerificacao verificacao;
      verificacao.Conteudo = modo == "pasta-conteudo";
      bool ok =
          ExecutarBackupArquivos("{BENCH}", "BENCH", origem, destino, !pasta, senhaZip, 0, "", "",
                                 false, TRelogioSistema::Instancia(),
                                 FileManager::GetTempDirectory() + "history.ini", verificacao);
      return ok ? 0 : 1;
    }
    TArquiveList origens;
    if (modo == "direto") {
      origens.Adicionar(origem);
    } else {
      const std::string preparo =
          FileManager::GetTempDirectory() + "Velmarith/" + TvmUtil::CreateGuid() + "/";
      FileManager::CreateDirectory(preparo, true);
      FileManager::Copy(origem, preparo, true);
      origens.Adicionar(preparo);
      FileManager::CompressFiles(origens, destino, senha);
      FileManager::Delete(preparo, true);
      return 0;
    }
    FileManager::CompressFiles(origens, destino, senha);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
