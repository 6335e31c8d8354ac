// A tree copied by several threads at once, on real folders: a full disk
// met by any of them fails the copy, a cancel stops it, and neither leaves
// under a final name a file that is not a whole copy of its source (time
// and mode included); what was passed over is told in the walk's order.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>

#include "Apoio/Espera.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/SemPrivilegioLeitura.h"
#include "Arquivos/ArvoreArquivos.h"
#include "Arquivos/AvisosCopia.h"
#include "Arquivos/FileManager.Util.h"
#include "Arquivos/RegistroCopia.h"
#include "Comum/Cancelamento.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::BytesAleatorios;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

// A small volume of its own (needs root), so the disk fills part-way.
class TVolume {
 public:
  TVolume(const std::string& APasta, const std::string& ATamanho) : FPasta(APasta) {
    fs::create_directories(APasta);
    FMontado = ::mount("tmpfs", APasta.c_str(), "tmpfs", 0, ("size=" + ATamanho).c_str()) == 0;
  }
  ~TVolume() {
    if (FMontado) ::umount2(FPasta.c_str(), MNT_DETACH);
  }
  bool Montado() const { return FMontado; }

 private:
  std::string FPasta;
  bool FMontado = false;
};

// AArquivos files of ATamanho bytes each (every AGrandeCada-th one
// AGrande bytes, when given), spread over four folders, each file's bytes
// its own; an old modification time, so a copy that took the source's time
// shows it.
void CriarArvore(const std::string& ARaiz, int AArquivos, size_t ATamanho, int AGrandeCada = 0,
                 size_t AGrande = 0) {
  const auto antigo = fs::file_time_type::clock::now() - std::chrono::hours(72);
  for (int i = 0; i < AArquivos; ++i) {
    const std::string pasta = ARaiz + "/p" + std::to_string(i % 4);
    fs::create_directories(pasta);
    const std::string arquivo = pasta + "/a" + std::to_string(i) + ".bin";
    const size_t tamanho = AGrandeCada && i % AGrandeCada == 0 ? AGrande : ATamanho;
    GravarBytes(arquivo, BytesAleatorios(tamanho, static_cast<unsigned>(i + 1)));
    ::chmod(arquivo.c_str(), 0640);
    fs::last_write_time(arquivo, antigo);
  }
}

// Every entry of the copy ACopia of ARaiz: a folder, or a file that is a
// whole copy of its source (bytes, time and mode); none under a hidden
// partial name. AAnterior, when given, is a tree an earlier copy was made
// of: a file may also be a whole copy of that version.
void SoCopiasInteiras(const std::string& ARaiz, const std::string& ACopia,
                      const std::string& AAnterior = {}) {
  for (const auto& e : fs::recursive_directory_iterator(ACopia)) {
    const std::string relativo = fs::relative(e.path(), ACopia).string();
    EXPECT_EQ(relativo.find(".parcial"), std::string::npos) << relativo;
    if (e.is_directory()) continue;
    ASSERT_TRUE(e.is_regular_file()) << relativo;
    const std::string bytes = LerBytes(e.path());
    std::string origem = ARaiz + "/" + relativo;
    if (!AAnterior.empty() && bytes != LerBytes(origem)) origem = AAnterior + "/" + relativo;
    EXPECT_TRUE(bytes == LerBytes(origem)) << relativo << ": não é uma cópia inteira";
    EXPECT_EQ(e.last_write_time(), fs::last_write_time(origem)) << relativo;
    EXPECT_EQ(fs::status(e.path()).permissions(), fs::status(origem).permissions()) << relativo;
  }
}

// The disk fills while several threads copy: the copy fails naming the
// destination and the reason, and every file it left is whole, in a new
// copy (files made in their place) as in one over an earlier copy (files
// replaced through a hidden name, the earlier version kept whole).
TEST(CopiaParalela, DiscoCheioFalhaENaoDeixaArquivoCortado) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TPastaTemporaria p;
  CriarArvore(p / "anterior/Dados", 24, 16 << 10);
  CriarArvore(p / "Dados", 24, 160 << 10);  // 3.75 MiB into 2 MiB
  struct {
    const char* Nome;
    bool CopiaAnterior;
  } casos[] = {{"cópia nova", false}, {"sobre uma cópia anterior", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    TVolume volume(p / "cheio", "2m");
    ASSERT_TRUE(volume.Montado());
    if (c.CopiaAnterior) FileManager::Copy(p / "anterior/Dados", p / "cheio/", true);
    TRegistroCopia registro(false);
    std::string erro;
    try {
      FileManager::Copy(p / "Dados", p / "cheio/", true, {}, nullptr, nullptr, &registro);
    } catch (const EOSError& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro.rfind("No space left on device: " + (p / "cheio/Dados/"), 0), 0u) << erro;
    EXPECT_GT(registro.Arquivos(), 0u) << "nothing copied before the disk filled";
    SoCopiasInteiras(p / "Dados", p / "cheio/Dados", c.CopiaAnterior ? p / "anterior/Dados" : "");
  }
}

// A cancel while the threads copy: the copy stops with ETarefaCancelada,
// the files being copied are finished and nothing else is started, so all
// that stays is whole.
TEST(CopiaParalela, CanceladaNoMeioSoDeixaArquivosInteiros) {
  TPastaTemporaria p;
  CriarArvore(p / "Dados", 400, 256 << 10);  // 100 MiB
  fs::create_directories(p / "copia");
  TCancelamento cancelamento;
  auto copia = std::async(std::launch::async, [&] {
    FileManager::Copy(p / "Dados", p / "copia/", true, {}, nullptr, &cancelamento);
  });
  ASSERT_TRUE(testes::AguardarCondicao([&] { return testes::ArquivosAbaixo(p / "copia") > 8; }));
  cancelamento.Cancelar();
  EXPECT_THROW(copia.get(), ETarefaCancelada);
  EXPECT_LT(testes::ArquivosAbaixo(p / "copia"), 400u) << "cancelled only after the end";
  SoCopiasInteiras(p / "Dados", p / "copia/Dados");
}

// Files the service may not read, found by whichever thread copies them
// (large files among them keep the threads busy), and folders it may not
// read, found by the walk at once, are told in the order the walk met
// them: the same warning on every run.
TEST(CopiaParalela, IlegiveisDitosNaOrdemDoPercurso) {
  if (::geteuid() == 0 && !testes::TSemPrivilegioLeitura::HaPrivilegio())
    GTEST_SKIP() << "root without the permission override: nothing to take away";
  TPastaTemporaria p;
  CriarArvore(p / "Dados", 200, 100, 5, 1 << 20);
  for (int i = 0; i < 4; ++i)
    for (const char* pasta : {"/trancada", "/outra"})
      fs::create_directories(p / ("Dados/p" + std::to_string(i) + pasta));
  // The walk's own order, one thread: which files and folders to lock.
  TAvisosCopia esperado;
  FileManager::TVisitaArvore visita;
  visita.Diretorio = [&](const fs::path& ADisco, const std::string&) {
    if (ADisco.filename() != "trancada") return;
    ::chmod(ADisco.c_str(), 0);
    esperado.Ilegivel(ADisco.string(), EACCES);
  };
  visita.Arquivo = [&, i = 0](const fs::path& ADisco, const std::string&) mutable {
    if (i++ % 9 != 4) return;
    ::chmod(ADisco.c_str(), 0);
    esperado.Ilegivel(ADisco.string(), EACCES);
  };
  visita.Link = visita.Arquivo;
  FileManager::PercorrerArvore(p / "Dados", visita);
  for (int vez = 0; vez < 5; ++vez) {
    fs::remove_all(p / "copia");
    fs::create_directories(p / "copia");
    TAvisosCopia avisos;
    {
      testes::TSemPrivilegioLeitura sem;
      FileManager::Copy(p / "Dados", p / "copia/", true, {}, &avisos);
    }
    EXPECT_EQ(avisos.Texto(), esperado.Texto());
    EXPECT_EQ(testes::ArquivosAbaixo(p / "copia"), 200u - 22u);
  }
}

}  // namespace
}  // namespace velmarith
