#pragma once
// Readers of what a server answers to a listing of the destination folder.
// The answer is untrusted input: any bytes give a list (possibly empty),
// never an error. No network here; the clients fetch, these read.

#include <string>
#include <vector>

#include "Remoto/ClienteRemoto.h"

namespace velmarith::remoto {

// The files of an SFTP long listing ("-rw------- 1 user group 1234 Dec 15
// 19:53 name": regular files only, with their sizes) or of an FTP name
// listing (one bare name a line, sizes not given). "." and ".." are left out.
std::vector<TArquivoRemoto> LerListagemArquivos(const std::string& AResposta, bool ASftp);

// One page of an S3 ListObjectsV2 answer: the objects under APrefixo (named
// without it) and the token of the next page (empty: this was the last).
struct TPaginaS3 {
  std::vector<TArquivoRemoto> Arquivos;
  std::string Continuacao;
};
TPaginaS3 LerPaginaS3(const std::string& AResposta, const std::string& APrefixo);

// The text of the first <ANome> element at or after ADe ("" when there is
// none or it is not closed), its entities not yet replaced.
std::string ElementoXml(const std::string& AXml, const std::string& ANome, size_t ADe = 0);
// &amp; &lt; &gt; &quot; &apos; replaced; anything else kept as it is.
std::string DesfazerEntidadesXml(const std::string& ATexto);

}  // namespace velmarith::remoto
