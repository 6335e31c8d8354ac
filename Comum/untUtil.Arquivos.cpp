// The temporary directory, counting by pattern, copy and delete, and the
// emptying of a work folder.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Caminhos.h"
#include "Erros.h"
#include "Plataforma/Arquivos.h"
#include "untUtil.h"

namespace velmarith {
namespace fs = std::filesystem;
namespace {

// Literal text inside an fnmatch pattern.
std::string EscaparPadrao(const std::string& ATexto) {
  std::string saida;
  for (const char c : ATexto) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') saida += '\\';
    saida += c;
  }
  return saida;
}

std::string UltimoComponente(std::string ACaminho) {
  while (ACaminho.size() > 1 && ACaminho.back() == '/') ACaminho.pop_back();
  const size_t barra = ACaminho.rfind('/');
  return barra == std::string::npos ? ACaminho : ACaminho.substr(barra + 1);
}

// Empties ADiretorio (which exists) by the rules of DeletarArquivosDiretorio.
void EsvaziarDiretorio(const std::string& ADiretorio) {
  const std::string pasta = ComBarra(ADiretorio);
  DIR* dir = ::opendir(pasta.c_str());
  if (dir == nullptr) throw EInOutError(TextoErroSistema(errno));
  std::vector<std::string> subpastas;
  std::vector<std::string> arquivos;
  while (const dirent* entrada = ::readdir(dir)) {
    const std::string nome = entrada->d_name;
    if (nome == "." || nome == "..") continue;
    struct stat info {};
    if (::lstat((pasta + nome).c_str(), &info) != 0) continue;
    (S_ISDIR(info.st_mode) ? subpastas : arquivos).push_back(pasta + nome);
  }
  ::closedir(dir);
  for (const auto& arquivo : arquivos) {
    // The only refusal that is reported is a file in use (busy); any other
    // leaves the file, and the folder then stays non-empty.
    if (::unlink(arquivo.c_str()) != 0 && (errno == EBUSY || errno == ETXTBSY)) {
      throw EInOutError(TextoErroSistema(errno));
    }
  }
  for (const auto& subpasta : subpastas) {
    EsvaziarDiretorio(subpasta);
    ::chmod(subpasta.c_str(), 0755);
    if (::rmdir(subpasta.c_str()) != 0 && errno == ENOTEMPTY) {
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
  if (!AExtencao.empty()) {
    extensao = ".";
    for (const char c : AExtencao) {
      if (c != '.') extensao += c;
    }
  }
  const std::string padrao =
      EscaparPadrao(APrefixo) + "*" + EscaparPadrao(ASufixo) + EscaparPadrao(extensao);
  DIR* dir = ::opendir(ComBarra(ADir).c_str());
  if (dir == nullptr) return 0;
  int quantidade = 0;
  while (const dirent* entrada = ::readdir(dir)) {
    if (::fnmatch(padrao.c_str(), entrada->d_name, 0) != 0) continue;
    if (quantidade++ == 0) AArquivo1 = entrada->d_name;
  }
  ::closedir(dir);
  return quantidade;
}

bool TvmUtil::Copiar(const std::string& ADiretorioOrigem, const std::string& ADiretorioDestino,
                     std::string& AArquivoFinal) {
  AArquivoFinal = ComBarra(ADiretorioDestino) + UltimoComponente(ADiretorioOrigem);
  std::error_code erro;
  if (!fs::exists(ADiretorioOrigem, erro)) return false;
  fs::copy(ADiretorioOrigem, AArquivoFinal,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, erro);
  return !erro;
}

bool TvmUtil::Deletar(const std::string& ADiretorio) {
  std::error_code erro;
  const auto removidos = fs::remove_all(ADiretorio, erro);
  return !erro && removidos > 0;
}

void TvmUtil::DeletarArquivosDiretorio(const std::string& ADiretorio) {
  struct stat info {};
  if (::stat(ADiretorio.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw EInOutError("The specified path was not found");
  }
  EsvaziarDiretorio(ADiretorio);
}

}  // namespace velmarith
