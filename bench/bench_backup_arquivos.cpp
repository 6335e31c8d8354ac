// The file backup, run by hand on a tree, for the benchmark script
// (backup_arquivos.sh). Modes:
//   zip     ORIGEM DESTINO SENHA  archive mode of the job, end to end
//   zip-aes ORIGEM DESTINO SENHA  the same with AES-256 encryption
//   pasta   ORIGEM DESTINO        folder mode of the job, end to end
//   pasta-conteudo ORIGEM DESTINO the same, its check comparing contents too
//   direto  ORIGEM ZIP SENHA      packing straight from the sources
//   preparo ORIGEM ZIP SENHA      copying the sources into a staging folder
//                                 first and packing that folder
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
