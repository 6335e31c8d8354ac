// The temporary directory, counting by pattern, copy and delete, and the
// emptying of a work folder.
#include "Comum/untUtil.h"

#include <cerrno>
#include <filesystem>

#include "Plataforma/Arquivos.h"
#include "Plataforma/Caminhos.h"
#include "Plataforma/Erros.h"
#include "Plataforma/Pastas.h"

namespace velmarith {
namespace fs = std::filesystem;
namespace {

// Literal text inside an fnmatch pattern.
std::string EscaparPadrao(const std::string& ATexto) {
  // A backslash goes before each fnmatch special character, so a prefix "a*b" becomes "a\*b" and
  // matches only itself.
  std::string saida;
  for (const char c : ATexto) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') saida += '\\';
    saida += c;
  }
  return saida;
}

// Trailing slashes are dropped, but a lone "/" stays: "/x/y/" gives "y", and a path with no slash
// comes back whole.
std::string UltimoComponente(std::string ACaminho) {
  while (ACaminho.size() > 1 && ACaminho.back() == '/') ACaminho.pop_back();
  const size_t barra = ACaminho.rfind('/');
  return barra == std::string::npos ? ACaminho : ACaminho.substr(barra + 1);
}

// Empties ADiretorio (which exists) by the rules of DeletarArquivosDiretorio.
void EsvaziarDiretorio(const std::string& ADiretorio) {
  const std::string pasta = ComBarra(ADiretorio);
  std::vector<std::string> nomes;
  int codigo = 0;
  // A folder that cannot be listed raises the system's message for its error code.
  if (!plataforma::ListarNomes(pasta, nomes, &codigo)) throw EInOutError(TextoErroSistema(codigo));
  std::vector<std::string> subpastas;
  std::vector<std::string> arquivos;
  for (const auto& nome : nomes) {
    if (nome == "." || nome == "..") continue;
    const auto tipo = plataforma::TipoCaminho(pasta + nome, false);
    // An entry whose type reads as Nenhum is skipped.
    if (tipo == plataforma::TTipoCaminho::Nenhum) continue;
    (tipo == plataforma::TTipoCaminho::Pasta ? subpastas : arquivos).push_back(pasta + nome);
  }
  for (const auto& arquivo : arquivos) {
    // The only refusal that is reported is a file in use (busy); any other
    // leaves the file, and the folder then stays non-empty.
    const int erro = plataforma::RemoverArquivo(arquivo);
    if (erro == EBUSY || erro == ETXTBSY) throw EInOutError(TextoErroSistema(erro));
  }
  // Files go first; then each subfolder is emptied depth-first and removed. Only a removal that
  // finds the subfolder still not empty is reported; other failures are not.
  for (const auto& subpasta : subpastas) {
    EsvaziarDiretorio(subpasta);
    if (plataforma::RemoverPastaVazia(subpasta) == ENOTEMPTY) {
      throw EInOutError("The specified directory is not empty");
    }
  }
}

}  // namespace

std::string TvmUtil::BuscarDiretorioTemporario() { return plataforma::DiretorioTemporario(); }

int TvmUtil::ContarArquivos(const std::string& ADir, const std::string& AExtencao,
                            std::string& AArquivo1, const std::string& APrefixo,
                            const std::string& ASufixo) {
  std::string extensao;
  // The extension loses every dot and gets a single one in front, so "zip", ".zip" and "..zip" all
  // become ".zip". An empty extension adds nothing.
  if (!AExtencao.empty()) {
    extensao = ".";
    for (const char c : AExtencao) {
      if (c != '.') extensao += c;
    }
  }
  // A prefix of "bk", a suffix of "_" and an extension of "7z" give the pattern "bk*_.7z".
  const std::string padrao =
      EscaparPadrao(APrefixo) + "*" + EscaparPadrao(ASufixo) + EscaparPadrao(extensao);
  std::vector<std::string> nomes;
  // A folder that cannot be listed counts as 0 matches.
  if (!plataforma::ListarNomes(ComBarra(ADir), nomes)) return 0;
  int quantidade = 0;
  for (const auto& nome : nomes) {
    if (!plataforma::CasaPadrao(padrao, nome)) continue;
    // AArquivo1 gets the first match in listing order and is left untouched when nothing matches.
    if (quantidade++ == 0) AArquivo1 = nome;
  }
  return quantidade;
}

bool TvmUtil::Copiar(const std::string& ADiretorioOrigem, const std::string& ADiretorioDestino,
                     std::string& AArquivoFinal) {
  // This is set before any check, so the caller gets the intended target even when the copy fails.
  AArquivoFinal = ComBarra(ADiretorioDestino) + UltimoComponente(ADiretorioOrigem);
  std::error_code erro;
  if (!fs::exists(ADiretorioOrigem, erro)) return false;
  // This copies a file or a whole tree, overwriting whatever is already at the target.
  fs::copy(ADiretorioOrigem, AArquivoFinal,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, erro);
  return !erro;
}

bool TvmUtil::Deletar(const std::string& ADiretorio) {
  std::error_code erro;
  const auto removidos = fs::remove_all(ADiretorio, erro);
  // This returns false also when nothing was removed, as for a path that does not exist.
  return !erro && removidos > 0;
}

void TvmUtil::DeletarArquivosDiretorio(const std::string& ADiretorio) {
  // Anything TipoCaminho does not report as a folder, a plain file included, is refused before
  // anything is deleted.
  if (plataforma::TipoCaminho(ADiretorio, true) != plataforma::TTipoCaminho::Pasta) {
    throw EInOutError("The specified path was not found");
  }
  EsvaziarDiretorio(ADiretorio);
}

}  // namespace velmarith
