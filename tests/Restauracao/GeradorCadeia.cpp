/*
 * Builds a task's chain of backup copies from a source folder so restore tests have real chains to
 * read. Each Executar call lists the folder with Listar and picks an index manifest: none for a
 * full run, the last full for a differential, the last run for an incremental. It then writes into
 * a zip or a plain folder every folder and link, and every file that is new or that ItemMudou
 * reports changed. Unchanged files inherit the index's Copia, so the manifest names the copy
 * holding each version. The generator keeps the last run's and the last full's manifests and names
 * between calls, so a full run must come first.
 */
#include "GeradorCadeia.h"

#include <sys/stat.h>

#include <map>
#include <stdexcept>

#include "Apoio/PastaTemporaria.h"
#include "Zip/EscritorZip.h"

namespace velmarith::testes {

namespace fs = std::filesystem;

TGeradorCadeia::TGeradorCadeia(fs::path AOrigem, fs::path ADestino, std::string ATarefa,
                               bool APastas, TSenhaZip ASenha)
    : FOrigem(std::move(AOrigem)),
      FDestino(std::move(ADestino)),
      FTarefa(std::move(ATarefa)),
      FPastas(APastas),
      FSenha(std::move(ASenha)) {
  fs::create_directories(FDestino);
}

TManifestoCopia TGeradorCadeia::Listar(const fs::path& AOrigem) {
  TManifestoCopia m;
  for (const auto& e : fs::recursive_directory_iterator(AOrigem)) {
    struct stat s {};
    // lstat describes a link itself rather than its target; any entry it cannot stat aborts the
    // listing with its path as the message.
    if (::lstat(e.path().c_str(), &s) != 0) throw std::runtime_error(e.path());
    TItemManifesto item;
    // Anything that is neither a folder nor a link, such as a socket or a fifo, is recorded as a
    // file.
    item.Tipo = S_ISDIR(s.st_mode) ? 'd' : S_ISLNK(s.st_mode) ? 'l' : 'f';
    item.Tamanho = item.Tipo == 'd' ? 0 : static_cast<uint64_t>(s.st_size);
    // Times are held in nanoseconds: tv_sec 2 and tv_nsec 5 give 2000000005.
    item.Modificado = int64_t{s.st_mtim.tv_sec} * 1'000'000'000 + s.st_mtim.tv_nsec;
    item.Alterado = int64_t{s.st_ctim.tv_sec} * 1'000'000'000 + s.st_ctim.tv_nsec;
    item.Inode = s.st_ino;
    item.Dispositivo = s.st_dev;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    item.Modo = s.st_mode & 07777;
    // Paths are relative with '/' separators, and they are the keys matched against the index
    // manifest.
    item.Caminho = e.path().lexically_relative(AOrigem).generic_string();
    m.Itens.push_back(std::move(item));
  }
  return m;
}

fs::path TGeradorCadeia::Executar(TTipoExecucao ATipo, const std::string& AMarca) {
  // With FTarefa "LOJA" and AMarca "20180814_233005" this gives "LOJA_20180814_233005.zip", or the
  // same name without ".zip" for folder copies.
  const std::string nome = FTarefa + "_" + AMarca + (FPastas ? "" : ".zip");
  TManifestoCopia m = Listar(FOrigem);
  m.Tipo = ATipo;
  m.Momento = AMarca;
  m.Tarefa = FTarefa;
  // A full run also binds FUltima here, but never reads it.
  const std::optional<TManifestoCopia>& indice =
      ATipo == TTipoExecucao::Diferencial ? FCompleta : FUltima;
  if (ATipo != TTipoExecucao::Completa && !indice)
    throw std::logic_error("cadeia sem cópia completa");
  // A full copy names itself as the chain's full; later runs name the last full recorded.
  m.Completa = ATipo == TTipoExecucao::Completa ? nome : FNomeCompleta;
  m.Anterior = ATipo == TTipoExecucao::Completa      ? ""
               : ATipo == TTipoExecucao::Diferencial ? FNomeCompleta
                                                     : FNomeUltima;
  std::map<std::string, const TItemManifesto*> antes;
  if (ATipo != TTipoExecucao::Completa)
    for (const auto& i : indice->Itens) antes[i.Caminho] = &i;
  const fs::path alvo = FDestino / nome;
  std::optional<TEscritorZip> zip;
  if (!FPastas) zip.emplace(alvo.string(), FSenha);
  for (auto& item : m.Itens) {
    const auto a = antes.find(item.Caminho);
    // Only files can be carried over from the index; folders and links are written again in every
    // run.
    if (item.Tipo == 'f' && a != antes.end() && !ItemMudou(*a->second, item)) {
      item.Copia = a->second->Copia;
      continue;
    }
    const fs::path fonte = FOrigem / item.Caminho;
    if (zip) {
      if (item.Tipo == 'd')
        zip->AdicionarDiretorio(fonte, item.Caminho + "/");
      else if (item.Tipo == 'l')
        zip->AdicionarLink(fonte, item.Caminho);
      else
        zip->AdicionarArquivo(fonte, item.Caminho);
    } else {
      // Makes sure the parent exists before a link or file is copied into the folder copy.
      fs::create_directories((alvo / item.Caminho).parent_path());
      if (item.Tipo == 'd')
        fs::create_directories(alvo / item.Caminho);
      else if (item.Tipo == 'l')
        fs::copy_symlink(fonte, alvo / item.Caminho);
      else
        fs::copy_file(fonte, alvo / item.Caminho);
    }
  }
  const std::string texto = EscreverManifesto(m);
  if (zip) {
    // The manifest goes through a scratch file so it can be added like any other file. It is
    // removed only after Fechar.
    const fs::path temporario = FDestino / ".manifesto-gerado";
    GravarBytes(temporario, texto);
    zip->AdicionarArquivo(temporario, NOME_MANIFESTO);
    zip->Fechar();
    fs::remove(temporario);
  } else {
    // Creates the copy folder even when the source listed nothing.
    fs::create_directories(alvo);
    GravarBytes(alvo / NOME_MANIFESTO, texto);
  }
  // This happens after the manifest is written, so the stored copy keeps the marker. The kept
  // manifest names this run instead, so the next run's carried-over items point at a real copy.
  for (auto& item : m.Itens)
    if (item.Copia == COPIA_PROPRIA) item.Copia = nome;
  FUltima = m;
  FNomeUltima = nome;
  // A differential updates only the last run, so a later incremental is indexed against it, and
  // the last full stays the base for later differentials.
  if (ATipo == TTipoExecucao::Completa) {
    FCompleta = m;
    FNomeCompleta = nome;
  }
  return alvo;
}

}  // namespace velmarith::testes
