#pragma once
// The lines of a folder listing as the file-transfer servers send them. The
// text comes from the server: nothing in it is trusted, a line that does not
// parse is skipped, and names are taken byte for byte.

#include <string>
#include <vector>

#include "Remoto/ClienteRemoto.h"

namespace velmarith::remoto {

// One line of a long listing (SFTP, FTP "LIST -a"):
// "-rw-------  1 user group 1234 Dec 15 19:53 name". Regular files only
// (the line starts with '-'); false for anything else.
bool LerLinhaLonga(const std::string& ALinha, TArquivoRemoto& AArquivo);

// One line of an FTP MLSD listing (RFC 3659): "type=file;size=1234;modify=...; name".
// Files only (type=file, any case); the size when the facts give one.
bool LerLinhaMlsd(const std::string& ALinha, TArquivoRemoto& AArquivo);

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
