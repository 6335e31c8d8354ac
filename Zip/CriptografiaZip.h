#pragma once
// How an archive with a password is encrypted, and the bytes of the password
// each scheme takes. Stored in a task's section under CHAVE_CRIPTOGRAFIA_ZIP;
// a section without the key keeps the traditional scheme, which every ZIP
// reader opens.

#include <string>

#include "Comum/Segredo.h"

namespace velmarith {

enum class TCriptografiaZip {
  Tradicional,  // PKWARE's stream cipher: weak, but readable everywhere
  Aes256,       // WinZip's AES format (AE-2): 7-Zip, WinZip, Windows open it
};

inline constexpr const char* CHAVE_CRIPTOGRAFIA_ZIP = "compactar_criptografia";
inline constexpr const char* VALOR_CRIPTOGRAFIA_TRADICIONAL = "Tradicional";
inline constexpr const char* VALOR_CRIPTOGRAFIA_AES256 = "AES-256";

// A file task's folder copy is compared with its sources byte by byte, not
// only by names and sizes: "Sim" or "Não" (the default).
inline constexpr const char* CHAVE_VERIFICAR_CONTEUDO = "verificar_conteudo";

// An unknown value reads as the traditional scheme: the archive still gets
// the password it was given.
TCriptografiaZip LerCriptografiaZip(const std::string& AValor);
const char* EscreverCriptografiaZip(TCriptografiaZip ACriptografia);

// The password of an archive (UTF-8 text, empty for none) and its scheme.
// Both schemes are keyed with the text's UTF-8 bytes, what a user types into
// every reader on Linux (archives of earlier versions keyed the traditional
// scheme with the Windows-1252 bytes; the reader tries those too).
// Every copy wipes its text when it goes.
struct TSenhaZip {
  std::string Senha;
  TCriptografiaZip Criptografia = TCriptografiaZip::Tradicional;

  TSenhaZip() = default;
  TSenhaZip(std::string ASenha, TCriptografiaZip ACriptografia = TCriptografiaZip::Tradicional)
      : Senha(std::move(ASenha)), Criptografia(ACriptografia) {}
  TSenhaZip(const char* ASenha) : Senha(ASenha) {}
  TSenhaZip(const TSenhaZip&) = default;
  TSenhaZip(TSenhaZip&&) = default;
  TSenhaZip& operator=(const TSenhaZip&) = default;
  TSenhaZip& operator=(TSenhaZip&&) = default;
  ~TSenhaZip() { ApagarSegredo(Senha); }
};

}  // namespace velmarith
