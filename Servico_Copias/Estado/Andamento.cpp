/*
 * Builds the text people read for an off-site destination, and counts the regular files and bytes
 * under a path. Symbolic links are not followed: a link given as the path counts as nothing, and
 * links inside a tree are skipped.
 */
#include "Estado/Andamento.h"

#include <filesystem>

namespace velmarith {

namespace fs = std::filesystem;

std::string DescreverDestinoRemoto(const TDestinoRemoto& ADestino) {
  // An unknown protocol is shown by the name read for it, as it was written.
  std::string texto = ADestino.Protocolo == TProtocoloRemoto::Desconhecido
                          ? ADestino.NomeProtocoloLido
                          : NomeProtocolo(ADestino.Protocolo);
  texto += " " + ADestino.Servidor + ":" + std::to_string(ADestino.PortaEfetiva());
  if (ADestino.Protocolo == TProtocoloRemoto::S3) texto += "/" + ADestino.Bucket;
  // A slash is added only when the folder lacks one: Pasta "bk" and Pasta "/bk" both end the text
  // in "/bk".
  if (!ADestino.Pasta.empty()) texto += (ADestino.Pasta.front() == '/' ? "" : "/") + ADestino.Pasta;
  return texto;
}

void MedirCaminho(const std::string& ACaminho, uint64_t& AArquivos, uint64_t& ABytes) {
  AArquivos = 0;
  ABytes = 0;
  std::error_code erro;
  // symlink_status describes the link itself, so a link given as the path is neither a file nor a
  // folder and counts as nothing.
  const auto status = fs::symlink_status(ACaminho, erro);
  if (erro) return;
  if (fs::is_regular_file(status)) {
    AArquivos = 1;
    ABytes = fs::file_size(ACaminho, erro);
    if (erro) ABytes = 0;
    return;
  }
  if (!fs::is_directory(status)) return;
  for (fs::recursive_directory_iterator
           it(ACaminho, fs::directory_options::skip_permission_denied, erro),
       fim;
       !erro && it != fim; it.increment(erro)) {
    // is_regular_file follows links, so the is_symlink test is what keeps a link to a file out of
    // the count.
    if (!it->is_regular_file(erro) || it->is_symlink(erro)) continue;
    const auto tamanho = it->file_size(erro);
    // A file whose size cannot be read is skipped. The error is cleared so that the loop's !erro
    // test does not end the walk.
    if (erro) {
      erro.clear();
      continue;
    }
    ++AArquivos;
    ABytes += tamanho;
  }
}

}  // namespace velmarith
