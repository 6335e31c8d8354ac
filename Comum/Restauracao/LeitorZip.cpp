/*
 * Wraps libzip for restores. The constructor opens the archive read-only with consistency checks
 * and lists each entry it can stat, with its size, time and Unix mode. Abrir opens one entry, with
 * the password in the encoding its cipher needs, as a TLeitura that reads it in chunks and closes
 * it when destroyed. libzip failures become EvmErro messages.
 */
#include "LeitorZip.h"

#include <zip.h>

#include <fstream>

#include "Erros.h"
#include "Windows1252.h"

namespace velmarith {

namespace {

// Turns a zip_open error code into libzip's text for it.
std::string MensagemZip(int ACodigo) {
  zip_error_t erro;
  zip_error_init_with_code(&erro, ACodigo);
  std::string texto = zip_error_strerror(&erro);
  zip_error_fini(&erro);
  return texto;
}

// A wrong or missing password and a checksum mismatch get their own messages; any other error gets
// libzip's text with the entry's name.
[[noreturn]] void FalharEntrada(const std::string& ANome, zip_error_t* AErro) {
  const int codigo = zip_error_code_zip(AErro);
  if (codigo == ZIP_ER_WRONGPASSWD) throw EvmErro("Senha do arquivo ZIP incorreta");
  if (codigo == ZIP_ER_NOPASSWD) throw EvmErro("O arquivo ZIP está protegido por senha");
  if (codigo == ZIP_ER_CRC)
    throw EvmErro("O arquivo ZIP está danificado: " + ANome +
                  " não confere com sua soma de verificação");
  throw EvmErro("Erro ao ler " + ANome + " do arquivo ZIP: " + zip_error_strerror(AErro));
}

}  // namespace

// The type bits of a Unix mode as ZIP archives record them.
bool TEntradaZip::Link() const { return (Modo & 0170000) == 0120000; }

TLeitorZip::TLeitorZip(const std::string& AArquivo, const std::string& ASenha)
    : FArquivo(AArquivo), FSenha(ASenha) {
  int codigo = 0;
  FZip = zip_open(AArquivo.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo);
  if (!FZip)
    throw EvmErro("Não foi possível abrir o arquivo ZIP " + AArquivo + ": " + MensagemZip(codigo));
  const zip_int64_t total = zip_get_num_entries(FZip, 0);
  for (zip_int64_t i = 0; i < total; ++i) {
    zip_stat_t estado;
    // An entry libzip cannot stat is left out of the list, so Indice, not the position in
    // FEntradas, identifies an entry.
    if (zip_stat_index(FZip, static_cast<zip_uint64_t>(i), 0, &estado) != 0) continue;
    TEntradaZip e;
    e.Indice = static_cast<uint64_t>(i);
    e.Nome = estado.name ? estado.name : "";
    e.Tamanho = (estado.valid & ZIP_STAT_SIZE) ? estado.size : 0;
    e.Modificado = (estado.valid & ZIP_STAT_MTIME) ? estado.mtime : 0;
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    // Only entries made on Unix keep st_mode in the upper 16 bits of the external attributes;
    // others keep Modo 0, so Link() is false for them.
    if (zip_file_get_external_attributes(FZip, e.Indice, 0, &sistema, &atributos) == 0 &&
        sistema == ZIP_OPSYS_UNIX)
      e.Modo = atributos >> 16;
    FEntradas.push_back(std::move(e));
  }
}

TLeitorZip::~TLeitorZip() {
  // zip_discard closes the archive without writing anything back.
  if (FZip) zip_discard(FZip);
}

TLeitorZip::TLeitura TLeitorZip::Abrir(const TEntradaZip& AEntrada) {
  zip_stat_t estado;
  zip_file_t* arquivo = nullptr;
  // Only an encrypted entry with a password set takes the encrypted open; any other goes through
  // the plain open, which for an encrypted entry fails with ZIP_ER_NOPASSWD and so reaches the
  // "protected" message.
  if (zip_stat_index(FZip, AEntrada.Indice, 0, &estado) == 0 &&
      (estado.valid & ZIP_STAT_ENCRYPTION_METHOD) && estado.encryption_method != ZIP_EM_NONE &&
      !FSenha.empty()) {
    const bool aes = estado.encryption_method == ZIP_EM_AES_128 ||
                     estado.encryption_method == ZIP_EM_AES_192 ||
                     estado.encryption_method == ZIP_EM_AES_256;
    const std::string senha = aes ? FSenha : Utf8ParaWindows1252(FSenha);
    arquivo = zip_fopen_index_encrypted(FZip, AEntrada.Indice, 0, senha.c_str());
  } else {
    arquivo = zip_fopen_index(FZip, AEntrada.Indice, 0);
  }
  // zip_get_error holds the archive's last error, which is the one this failed open left.
  if (!arquivo) FalharEntrada(AEntrada.Nome, zip_get_error(FZip));
  return TLeitura(arquivo, AEntrada.Nome);
}

TLeitorZip::TLeitura::~TLeitura() {
  if (FArquivo) zip_fclose(FArquivo);
}

size_t TLeitorZip::TLeitura::Ler(char* ABuffer, size_t ATamanho) {
  const zip_int64_t lidos = zip_fread(FArquivo, ABuffer, ATamanho);
  // A negative count is a read error, including the CRC check libzip makes when the entry's end is
  // reached.
  if (lidos < 0) FalharEntrada(FNome, zip_file_get_error(FArquivo));
  return static_cast<size_t>(lidos);
}

// "PK\3\4" starts a local file header, and "PK\5\6" starts the end record that alone makes up an
// empty archive; a missing file or one shorter than four bytes is not a ZIP.
bool TLeitorZip::EhZip(const std::string& AArquivo) {
  std::ifstream entrada(AArquivo, std::ios::binary);
  char assinatura[4] = {};
  entrada.read(assinatura, 4);
  return entrada.gcount() == 4 && assinatura[0] == 'P' && assinatura[1] == 'K' &&
         ((assinatura[2] == 3 && assinatura[3] == 4) || (assinatura[2] == 5 && assinatura[3] == 6));
}

}  // namespace velmarith
