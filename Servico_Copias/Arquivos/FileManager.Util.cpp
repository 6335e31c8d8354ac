#include "Arquivos/FileManager.Util.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "Arquivos/ArvoreArquivos.h"
#include "Arquivos/AvisosCopia.h"
#include "Arquivos/CopiaParalela.h"
#include "Arquivos/ManifestoPasta.h"
#include "Arquivos/RegistroCopia.h"
#include "Comum/Cancelamento.h"
#include "Comum/untUtil.h"
#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Erros.h"
#include "Zip/Crc32.h"

namespace velmarith::FileManager {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void FalharSistema(const std::error_code& AErro, const fs::path& ACaminho) {
  throw ErroSistema(AErro.value() ? AErro.value() : EIO, ACaminho.string());
}

// A copy never carries set-user-id or set-group-id: it is a backup, not a
// program to be run with its owner's rights (and the service's unit forbids
// making such files).
fs::perms SemBitsSetId(fs::perms APermissoes) {
  return APermissoes & ~(fs::perms::set_uid | fs::perms::set_gid);
}

// Times and permissions travel with a copy, as a backup needs them.
void CopiarAtributos(const fs::path& AOrigem, const fs::path& ADestino, bool APermissoes = true) {
  std::error_code erro;
  auto quando = fs::last_write_time(AOrigem, erro);
  if (!erro) fs::last_write_time(ADestino, quando, erro);
  auto estado = fs::status(AOrigem, erro);
  if (!erro && APermissoes) fs::permissions(ADestino, SemBitsSetId(estado.permissions()), erro);
}

fs::path NomeParcial(const fs::path& ADestino) {
  std::string nome = ".";
  nome += ADestino.filename().native();
  nome += ".parcial";
  return ADestino.parent_path() / nome;
}

// Gives the finished partial its final name, replacing what was there; the
// partial is removed when that fails.
void Finalizar(const fs::path& AParcial, const fs::path& ADestino, std::error_code& AErro) {
  if (!AErro) fs::rename(AParcial, ADestino, AErro);
  if (!AErro) return;
  std::error_code ignorado;
  fs::remove(AParcial, ignorado);
}

// A new file (ANova: nothing is expected under its name) is written in its
// place, created there exclusively; one that replaces a file is written
// beside it and renamed over it only when whole, so a failure (a full disk)
// never leaves the last good copy cut short under its name. Either way only
// a whole copy keeps the final name: a new file not whole is removed. A
// file written to while it is copied is copied again, up to
// TENTATIVAS_COPIA times; false when it kept changing: then nothing is
// placed and what was there stays. ACopiado gets the size and, with ACrc,
// the CRC of the version placed. Raises EOSError naming the path refused.
constexpr int TENTATIVAS_COPIA = 3;

bool CopiarArquivoConferido(const fs::path& AOrigem, const fs::path& ADestino, bool ANova,
                            bool ACrc, TArquivoCopiado& ACopiado) {
  using plataforma::TCopiaConferida;
  const fs::path parcial = NomeParcial(ADestino);
  std::error_code erro;
  for (int copia = 0; copia < TENTATIVAS_COPIA; ++copia) {
    plataforma::TEstadoArquivo estado;
    uint32_t crc = 0;
    plataforma::TBlocoCopiado bloco;
    if (ACrc)
      bloco = [&crc](const char* ADados, size_t ATamanho) { crc = Crc32(crc, ADados, ATamanho); };
    TCopiaConferida feito = TCopiaConferida::Existente;
    // Not fs::copy_file: it reports a full disk as an I/O error.
    if (ANova) feito = plataforma::CopiarConteudoConferido(AOrigem, ADestino, estado, bloco, true);
    if (feito == TCopiaConferida::Existente) {
      ANova = false;  // a name already taken is replaced whole, as any other
      try {
        feito = plataforma::CopiarConteudoConferido(AOrigem, parcial, estado, bloco);
        if (feito == TCopiaConferida::Inteira) fs::rename(parcial, ADestino, erro);
        if (erro) throw ErroSistema(erro.value(), ADestino.string());
      } catch (...) {
        fs::remove(parcial, erro);
        throw;
      }
    }
    if (feito == TCopiaConferida::Inteira) {
      ACopiado = {estado.Tamanho, crc};
      return true;
    }
  }
  fs::remove(parcial, erro);
  return false;
}

// Inside a tree: replaces, and a file that may not be read (locked, access
// denied) or that kept changing is passed over and said so; a failure
// other than access (a full disk) fails the copy.
TDesfechoCopia CopiarArquivoDaArvore(const fs::path& AOrigem, const fs::path& ADestino, bool ANova,
                                     bool ACrc) {
  try {
    TArquivoCopiado copiado;
    if (!CopiarArquivoConferido(AOrigem, ADestino, ANova, ACrc, copiado))
      return {TDesfechoCopia::Alterado};
    return {TDesfechoCopia::Copiado, 0, copiado.Tamanho, copiado.Crc};
  } catch (const EOSError& e) {
    if (!FalhaDePassagem(e.Codigo())) throw;
    return {TDesfechoCopia::Ilegivel, e.Codigo()};
  }
}

// A link is copied as a link, with the same target, never followed. Made
// under its final name when that is free (a link is whole from its
// making), else beside it and renamed over what was there.
void CopiarLink(const fs::path& AOrigem, const fs::path& ADestino) {
  std::error_code erro;
  const fs::path alvo = fs::read_symlink(AOrigem, erro);
  if (erro) {
    if (FalhaDePassagem(erro.value())) return;
    FalharSistema(erro, AOrigem);
  }
  fs::create_symlink(alvo, ADestino, erro);
  if (erro.value() != EEXIST) {
    if (erro) FalharSistema(erro, ADestino);
    return;
  }
  const fs::path parcial = NomeParcial(ADestino);
  fs::remove(parcial, erro);
  fs::create_symlink(alvo, parcial, erro);
  Finalizar(parcial, ADestino, erro);
  if (erro) FalharSistema(erro, ADestino);
}

void CopiarDiretorio(const std::string& AOrigem, const std::string& ADestino,
                     const std::vector<std::string>& AExcluir, TAvisosCopia* AAvisos,
                     const TCancelamento* ACancelamento, TRegistroCopia* ARegistro,
                     TManifestoPasta* AManifesto) {
  const std::string nome = UltimoComponente(AOrigem);
  const std::string prefixo = nome.empty() ? "" : nome + "/";
  if (AManifesto && !nome.empty() && !AManifesto->Pasta(nome, AOrigem, true, AAvisos)) return;
  // With a manifest, only what it lets through is written.
  const auto gravar = [&](char ATipo, const fs::path& ADisco, const std::string& ARelativo) {
    if (!AManifesto) return true;
    const std::string n = prefixo + ARelativo;
    return ATipo == 'd'   ? AManifesto->Pasta(n, ADisco.string(), false, AAvisos)
           : ATipo == 'l' ? AManifesto->Link(n, ADisco.string(), AAvisos)
                          : AManifesto->Arquivo(n, ADisco.string(), false, AAvisos);
  };
  const fs::path alvo = ADestino + nome;
  std::error_code erro;
  const bool nova = fs::create_directories(alvo, erro);
  if (erro) FalharSistema(erro, alvo);
  if (fs::equivalent(AOrigem, alvo, erro))
    throw EvmErro("FileManager.Copy, Source is the target:" + AOrigem);
  const bool crc = ARegistro && ARegistro->Conteudo();
  TOperacoesCopia operacoes;
  operacoes.Arquivo = [crc](const fs::path& AArquivo, const fs::path& ACopia, bool ANova) {
    return CopiarArquivoDaArvore(AArquivo, ACopia, ANova, crc);
  };
  operacoes.AtributosPasta = [](const fs::path& APasta, const fs::path& ACopia) {
    CopiarAtributos(APasta, ACopia);
  };
  TCopiaParalela copia(operacoes, nova, AAvisos, ARegistro, ACancelamento);
  TVisitaArvore visita;
  visita.Diretorio = [&](const fs::path& ADisco, const std::string& ARelativo) {
    VerificarCancelamento(ACancelamento);
    std::error_code e;
    // An existing one stays; its files are replaced whole.
    const bool criada = gravar('d', ADisco, ARelativo) && fs::create_directory(alvo / ARelativo, e);
    copia.EntrarPasta(ADisco, alvo / ARelativo, criada);
  };
  visita.FimDiretorio = [&](const fs::path&, const std::string&) { copia.SairPasta(); };
  visita.Arquivo = [&](const fs::path& ADisco, const std::string& ARelativo) {
    VerificarCancelamento(ACancelamento);
    if (gravar('f', ADisco, ARelativo)) copia.Arquivo(ADisco, alvo / ARelativo);
  };
  visita.Link = [&](const fs::path& ADisco, const std::string& ARelativo) {
    if (gravar('l', ADisco, ARelativo)) CopiarLink(ADisco, alvo / ARelativo);
  };
  visita.Ilegivel = [&](const fs::path& ADisco, int ACodigo) { copia.Ilegivel(ADisco, ACodigo); };
  // A target inside the source is not copied into itself.
  std::vector<fs::path> excluir{alvo};
  excluir.insert(excluir.end(), AExcluir.begin(), AExcluir.end());
  PercorrerArvore(AOrigem, visita, excluir);
  copia.Concluir();
  // Contents copied straight into the destination leave the destination
  // folder's own permissions alone.
  CopiarAtributos(AOrigem, alvo, !nome.empty());
}

void CopiarArquivo(const std::string& AOrigem, const std::string& ADestino, bool ASobrescrever,
                   TAvisosCopia* AAvisos, TRegistroCopia* ARegistro, TManifestoPasta* AManifesto) {
  if (!IsDirectory(ADestino)) throw ErroSistema(ENOENT, ADestino);
  const std::string nome = fs::path(AOrigem).filename().string();
  if (AManifesto && !AManifesto->Arquivo(nome, AOrigem, true, AAvisos)) return;
  const fs::path alvo = ADestino + nome;
  std::error_code erro;
  if (!ASobrescrever && fs::exists(fs::symlink_status(alvo, erro)))
    throw ErroSistema(EEXIST, alvo.string());
  TArquivoCopiado copiado;
  if (!CopiarArquivoConferido(AOrigem, alvo, true, ARegistro && ARegistro->Conteudo(), copiado)) {
    if (AAvisos) AAvisos->Alterado(AOrigem);
  } else if (ARegistro) {
    ARegistro->Anotar(alvo.native(), copiado.Tamanho, copiado.Crc);
  }
}

// Removes what it can below ADiretorio, deepest first, without following
// links; what cannot be removed stays, without an error.
void EsvaziarDiretorio(const fs::path& ADiretorio) {
  std::error_code erro;
  fs::permissions(ADiretorio, fs::perms::owner_all, fs::perm_options::add, erro);
  fs::directory_iterator it(ADiretorio, erro);
  if (erro) return;
  for (; it != fs::directory_iterator(); it.increment(erro)) {
    const fs::path caminho = it->path();
    std::error_code e;
    if (it->is_directory(e) && !it->is_symlink(e)) {
      EsvaziarDiretorio(caminho);
      fs::remove(caminho, e);
    } else {
      fs::remove(caminho, e);
    }
  }
}

bool DeleteArquivo(const std::string& ACaminho) {
  std::error_code erro;
  if (fs::remove(ACaminho, erro) || !erro) return true;
  // Refusals for want of rights leave the file in place, as with a
  // read-only file; anything else (a busy file, a read-only volume) is told.
  if (erro.value() == EACCES || erro.value() == EPERM) return true;
  FalharSistema(erro, ACaminho);
}

// Folds ASCII letters so that sorting ignores case.
std::string Dobrar(const std::string& ATexto) {
  std::string s = ATexto;
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool Continuacao(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool IsFile(const std::string& ACaminho) {
  std::error_code erro;
  auto estado = fs::status(ACaminho, erro);
  return !erro && fs::exists(estado) && !fs::is_directory(estado);
}

bool IsDirectory(const std::string& ACaminho) {
  std::error_code erro;
  return fs::is_directory(ACaminho, erro);
}

bool Copy(const std::string& AOrigem, const std::string& ADestino, bool ASobrescrever,
          const std::vector<std::string>& AExcluir, TAvisosCopia* AAvisos,
          const TCancelamento* ACancelamento, TRegistroCopia* ARegistro,
          TManifestoPasta* AManifesto) {
  VerificarCancelamento(ACancelamento);
  if (AOrigem.empty()) throw EvmErro("AOrigem Is Empty");
  if (ADestino.empty()) throw EvmErro("ADestino Is Empty");
  std::error_code erro;
  if (IsDirectory(AOrigem)) {
    CopiarDiretorio(AOrigem, ADestino, AExcluir, AAvisos, ACancelamento, ARegistro, AManifesto);
  } else if (!IsFile(AOrigem)) {
    throw EvmErro("FileManager.Copy, Path not found:" + AOrigem);
  } else if (!fs::is_regular_file(AOrigem, erro)) {
    // A pipe or a device would block the reader or never end.
    throw EvmErro("FileManager.Copy, Not a regular file:" + AOrigem);
  } else {
    CopiarArquivo(AOrigem, ADestino, ASobrescrever, AAvisos, ARegistro, AManifesto);
  }
  return true;
}

bool Delete(const std::string& ACaminho, bool ARecursivo) {
  std::error_code erro;
  const auto estado = fs::symlink_status(ACaminho, erro);
  if (fs::is_directory(estado)) {
    if (ARecursivo) {
      EsvaziarDiretorio(ACaminho);
      fs::remove(ACaminho, erro);  // a failure is not reported
    } else if (!fs::remove(ACaminho, erro) && erro) {
      FalharSistema(erro, ACaminho);
    }
    return true;
  }
  if (!fs::exists(estado) && !fs::is_symlink(estado))
    throw EvmErro("FileManager.Delete, Path not found:" + ACaminho);
  return DeleteArquivo(ACaminho);
}

bool CreateDirectory(const std::string& ACaminho, bool AForcar) {
  if (IsDirectory(ACaminho)) throw EvmErro("FileManager.CreateDirectory, Path exists:" + ACaminho);
  std::error_code erro;
  fs::create_directories(ACaminho, erro);
  if (erro && !AForcar) FalharSistema(erro, ACaminho);
  return true;
}

bool CorrespondeMascara(const std::string& ANome, const std::string& AMascara) {
  size_t n = 0, m = 0, estrelaM = std::string::npos, estrelaN = 0;
  while (n < ANome.size()) {
    if (m < AMascara.size() && AMascara[m] == '*') {
      estrelaM = m++;
      estrelaN = n;
    } else if (m < AMascara.size() && AMascara[m] == '?') {
      // One character: a whole UTF-8 sequence.
      ++m;
      ++n;
      while (n < ANome.size() && Continuacao(ANome[n])) ++n;
    } else if (m < AMascara.size() && AMascara[m] == ANome[n]) {
      ++m;
      ++n;
    } else if (estrelaM != std::string::npos) {
      m = estrelaM + 1;
      n = ++estrelaN;
    } else {
      return false;
    }
  }
  while (m < AMascara.size() && AMascara[m] == '*') ++m;
  return m == AMascara.size();
}

bool GetFiles(const std::string& ADiretorio, const std::string& AMascara, TArquiveList& AArquivos,
              bool ARecursivo) {
  if (!IsDirectory(ADiretorio)) throw EvmErro("Path not is a directory ");
  std::string base = ADiretorio;
  if (base.back() != '/') base += '/';
  bool encontrou = false;
  std::error_code erro;
  for (fs::directory_iterator it(base, erro), fim; !erro && it != fim; it.increment(erro)) {
    const std::string nome = it->path().filename().string();
    if (!CorrespondeMascara(nome, AMascara)) continue;
    encontrou = true;
    AArquivos.Adicionar(base + nome);
    if (ARecursivo && IsDirectory(base + nome)) GetFiles(base + nome, AMascara, AArquivos, true);
  }
  if (erro) FalharSistema(erro, ADiretorio);
  return encontrou;
}

std::string GetTempDirectory() { return TvmUtil::BuscarDiretorioTemporario(); }

void ToStrings(const TArquiveList& AArquivos, std::vector<std::string>& ATextos, bool AAscendente) {
  std::vector<std::string> caminhos;
  for (const auto& item : AArquivos.Items()) caminhos.push_back(item->Path());
  std::stable_sort(caminhos.begin(), caminhos.end(), [](const auto& a, const auto& b) {
    const auto da = Dobrar(a), db = Dobrar(b);
    return da != db ? da < db : a < b;
  });
  if (!AAscendente) std::reverse(caminhos.begin(), caminhos.end());
  ATextos.insert(ATextos.end(), caminhos.begin(), caminhos.end());
}

}  // namespace velmarith::FileManager
