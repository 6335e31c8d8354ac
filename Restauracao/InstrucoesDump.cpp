#include "Restauracao/InstrucoesDump.h"

namespace velmarith {

namespace {

// Words of a statement one at a time; comments and conditional-comment
// markers are read as blanks.
class TPalavras {
 public:
  explicit TPalavras(std::string_view ATexto) : FTexto(ATexto) {}

  // The next word as written, or a name without its quotes; "" at the end
  // or at a character that starts neither.
  std::string Proxima() {
    Pular();
    if (FPos >= FTexto.size()) return "";
    const char c = FTexto[FPos];
    if (c == '`' || c == '"' || c == '\'') return Citado(c);
    std::string palavra;
    while (FPos < FTexto.size() && Letra(FTexto[FPos])) palavra += FTexto[FPos++];
    return palavra;
  }

  std::string_view Resto() const { return FTexto.substr(FPos); }

 private:
  // Bytes of 0x80 and above count as letters, so a UTF-8 name is read whole.
  static bool Letra(char AC) {
    return (AC >= 'a' && AC <= 'z') || (AC >= 'A' && AC <= 'Z') || (AC >= '0' && AC <= '9') ||
           AC == '_' || AC == '$' || static_cast<unsigned char>(AC) >= 0x80;
  }

  // A doubled quote inside yields one quote character; an unclosed name runs to the end of the
  // text. Backslashes are kept as written.
  std::string Citado(char AAspa) {
    std::string nome;
    for (++FPos; FPos < FTexto.size(); ++FPos) {
      if (FTexto[FPos] == AAspa) {
        if (FPos + 1 < FTexto.size() && FTexto[FPos + 1] == AAspa) {
          nome += AAspa;
          ++FPos;
          continue;
        }
        ++FPos;
        break;
      }
      nome += FTexto[FPos];
    }
    return nome;
  }

  void Pular() {
    while (FPos < FTexto.size()) {
      std::string_view r = FTexto.substr(FPos);
      const char c = r[0];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        ++FPos;
      } else if (c == '#' || (r.size() >= 2 && r[0] == '-' && r[1] == '-' &&
                              (r.size() == 2 || static_cast<unsigned char>(r[2]) <= ' '))) {
        size_t fim = r.find('\n');
        FPos = fim == std::string_view::npos ? FTexto.size() : FPos + fim + 1;
      } else if (r.substr(0, 3) == "/*!" || r.substr(0, 4) == "/*M!") {
        FPos += r[2] == 'M' ? 4 : 3;
        while (FPos < FTexto.size() && FTexto[FPos] >= '0' && FTexto[FPos] <= '9') ++FPos;
      } else if (r.substr(0, 2) == "/*") {
        size_t fim = r.find("*/", 2);
        FPos = fim == std::string_view::npos ? FTexto.size() : FPos + fim + 2;
      } else if (r.substr(0, 2) == "*/") {
        FPos += 2;
      } else {
        return;
      }
    }
  }

  std::string_view FTexto;
  size_t FPos = 0;
};

std::string_view SemBrancos(std::string_view ATexto) {
  while (!ATexto.empty() && (ATexto.front() == ' ' || ATexto.front() == '\t' ||
                             ATexto.front() == '\n' || ATexto.front() == '\r'))
    ATexto.remove_prefix(1);
  while (!ATexto.empty() && (ATexto.back() == ' ' || ATexto.back() == '\t' ||
                             ATexto.back() == '\n' || ATexto.back() == '\r'))
    ATexto.remove_suffix(1);
  return ATexto;
}

// Needs the exact length and folds only APalavra, so AChave must be uppercase.
bool Igual(const std::string& APalavra, std::string_view AChave) {
  if (APalavra.size() != AChave.size()) return false;
  for (size_t i = 0; i < AChave.size(); ++i) {
    char c = APalavra[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != AChave[i]) return false;
  }
  return true;
}

}  // namespace

TInstrucaoBanco ClassificarInstrucao(std::string_view AInstrucao) {
  TPalavras p(AInstrucao);
  TInstrucaoBanco r;
  const std::string primeira = p.Proxima();
  if (Igual(primeira, "USE")) {
    r.Tipo = TTipoInstrucao::Use;
    r.Banco = p.Proxima();
    return r;
  }
  const bool criar = Igual(primeira, "CREATE");
  const bool alterar = Igual(primeira, "ALTER");
  if (!criar && !alterar && !Igual(primeira, "DROP")) return r;
  const std::string segunda = p.Proxima();
  if (!Igual(segunda, "DATABASE") && !Igual(segunda, "SCHEMA")) return r;
  std::string nome = p.Proxima();
  // Covers IF NOT EXISTS and IF EXISTS. In "DROP DATABASE IF EXISTS `x`", the word after IF is
  // EXISTS, not NOT, so the next word read is the name x.
  if (Igual(nome, "IF")) {
    if (Igual(p.Proxima(), "NOT")) p.Proxima();  // EXISTS
    nome = p.Proxima();
  }
  r.Tipo = criar     ? TTipoInstrucao::CriarBanco
           : alterar ? TTipoInstrucao::AlterarBanco
                     : TTipoInstrucao::RemoverBanco;
  // ALTER DATABASE without a name changes the database in use.
  if (alterar) {
    // An option keyword right after DATABASE means no name was given. Banco stays empty and Opcoes
    // keeps the keyword: "ALTER DATABASE CHARACTER SET utf8mb4" gives "CHARACTER SET utf8mb4".
    for (const char* opcao : {"DEFAULT", "CHARACTER", "CHARSET", "COLLATE", "COMMENT"})
      if (Igual(nome, opcao)) {
        r.Opcoes = nome + " " + std::string(SemBrancos(p.Resto()));
        return r;
      }
  }
  r.Banco = nome;
  r.Opcoes = std::string(SemBrancos(p.Resto()));
  return r;
}

// Doubles each backtick inside, so a`b becomes `a``b`.
std::string NomeEntreCrases(std::string_view AValor) {
  std::string nome = "`";
  for (char c : AValor) {
    if (c == '`') nome += '`';
    nome += c;
  }
  return nome + "`";
}

}  // namespace velmarith
