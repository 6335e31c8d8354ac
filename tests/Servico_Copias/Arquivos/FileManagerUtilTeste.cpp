// The file routines on real folders: copy, delete, create, listing by mask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Apoio/PastaTemporaria.h"
#include "Arquivos/FileManager.Util.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using namespace FileManager;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

// Runs the action and returns the message of any EvmErro it throws, or "(nenhum erro)" when it
// returns normally; an exception that is not an EvmErro passes through and fails the test on its
// own.
std::string Mensagem(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const EvmErro& e) {
    return e.what();
  }
  return "(nenhum erro)";
}

// Both destinations end in '/' and exist beforehand. A source named without a trailing slash is
// copied as the folder itself (copia1/Dados/...), while one with the slash copies only its
// contents, so copia2 gets sub/ and a.txt directly and no Dados folder.
TEST(FileManagerCopy, DiretorioComOuSemBarraFinal) {
  TPastaTemporaria p;
  fs::create_directories(p / "Dados/sub");
  GravarBytes(p / "Dados/a.txt", "a");
  GravarBytes(p / "Dados/sub/b.txt", "b");
  fs::create_directories(p / "copia1");
  fs::create_directories(p / "copia2");
  Copy(p / "Dados", p / "copia1/", true);
  Copy(p / "Dados/", p / "copia2/", true);
  EXPECT_EQ(LerBytes(p / "copia1/Dados/sub/b.txt"), "b");
  EXPECT_EQ(LerBytes(p / "copia2/sub/b.txt"), "b");
  EXPECT_EQ(LerBytes(p / "copia2/a.txt"), "a");
  EXPECT_FALSE(fs::exists(p / "copia2/Dados"));
}

// The destination already holds an older Dados: a file present on both sides is overwritten by the
// source, a file only in the destination survives, and both file and folder keep the source's
// modification times.
TEST(FileManagerCopy, MesclaComOQueODestinoJaTemEGuardaAsHoras) {
  TPastaTemporaria p;
  fs::create_directories(p / "Dados");
  GravarBytes(p / "Dados/muda.txt", "novo");
  fs::create_directories(p / "copia/Dados");
  GravarBytes(p / "copia/Dados/muda.txt", "velho");
  GravarBytes(p / "copia/Dados/fica.txt", "fica");
  // Two days in the past, so a copy that left the current time on the file or folder fails the
  // equality checks below.
  const auto quando = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(p / "Dados/muda.txt", quando);
  // The folder's time is set after its file is written, since writing into the folder would move
  // its time again.
  fs::last_write_time(p / "Dados", quando);
  Copy(p / "Dados", p / "copia/", true);
  EXPECT_EQ(LerBytes(p / "copia/Dados/muda.txt"), "novo");
  EXPECT_EQ(LerBytes(p / "copia/Dados/fica.txt"), "fica");
  EXPECT_EQ(fs::last_write_time(p / "copia/Dados/muda.txt"), quando);
  // The folder's time must survive the files written into it during the copy.
  EXPECT_EQ(fs::last_write_time(p / "copia/Dados"), quando);
}

// The permissions travel with a copy, but never set-user-id or
// set-group-id: a backup of /usr/bin is no set of programs to run as their
// owners (and the service's unit refuses to make such files).
TEST(FileManagerCopy, PermissoesSemBitsSetId) {
  TPastaTemporaria p;
  fs::create_directories(p / "Dados/grupo");
  GravarBytes(p / "Dados/programa", "x");
  GravarBytes(p / "Dados/privado", "y");
  // 06755 is 0755 plus set-user-id and set-group-id; after the copy only the 0755 part may remain.
  ASSERT_EQ(::chmod((p / "Dados/programa").c_str(), 06755), 0);
  ASSERT_EQ(::chmod((p / "Dados/privado").c_str(), 0640), 0);
  // A set-group-id folder (02775) must come over as 0775, and the plain 0640 file must keep its
  // mode unchanged.
  ASSERT_EQ(::chmod((p / "Dados/grupo").c_str(), 02775), 0);
  fs::create_directories(p / "copia");
  Copy(p / "Dados", p / "copia/", true);
  const auto modo = [&](const char* ANome) {
    struct stat info {};
    EXPECT_EQ(::stat((p / ("copia/Dados/" + std::string(ANome))).c_str(), &info), 0);
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type
    // bits, so the results compare to plain octal modes.
    return info.st_mode & 07777;
  };
  EXPECT_EQ(modo("programa"), 0755u);
  EXPECT_EQ(modo("privado"), 0640u);
  EXPECT_EQ(modo("grupo"), 0775u);
}

// The source holds a dangling link, a link back to the tree's own root, and a FIFO. The copy must
// finish, keep both links as links, and leave the FIFO out.
TEST(FileManagerCopy, ArvoreComEntradasQueNaoSeCopiamNaoFalhaNemEntraEmLaco) {
  TPastaTemporaria p;
  fs::create_directories(p / "Dados/sub");
  GravarBytes(p / "Dados/sub/ok.txt", "ok");
  fs::create_symlink(p / "nao-existe", p / "Dados/quebrado");
  fs::create_directory_symlink(p / "Dados", p / "Dados/sub/laco");
  // A named pipe: reading it would block, and the copy below expects it to be absent from the
  // target.
  ASSERT_EQ(::mkfifo((p / "Dados/fila").c_str(), 0600), 0);
  fs::create_directories(p / "copia");
  Copy(p / "Dados", p / "copia/", true);
  EXPECT_EQ(LerBytes(p / "copia/Dados/sub/ok.txt"), "ok");
  // Links come over as links, never followed, so a loop is no loop.
  EXPECT_EQ(fs::read_symlink(p / "copia/Dados/quebrado"), p / "nao-existe");
  EXPECT_EQ(fs::read_symlink(p / "copia/Dados/sub/laco"), p / "Dados");
  EXPECT_FALSE(fs::exists(p / "copia/Dados/fila"));
  // A target inside the source is not copied into itself.
  Copy(p / "Dados", p / "Dados/sub/", true);
  EXPECT_EQ(LerBytes(p / "Dados/sub/Dados/sub/ok.txt"), "ok");
  // No Dados under the fresh copy's sub/ shows that the folder created during this same copy was
  // not walked again.
  EXPECT_FALSE(fs::exists(p / "Dados/sub/Dados/sub/Dados"));
}

// Empty arguments, a missing source, an existing target without overwrite, and a missing
// destination folder each fail; only the last one is checked by type (EOSError) rather than by
// text.
TEST(FileManagerCopy, Erros) {
  TPastaTemporaria p;
  GravarBytes(p / "a.txt", "novo");
  fs::create_directories(p / "dest");
  GravarBytes(p / "dest/a.txt", "velho");
  const std::string faltando = p / "sumiu.txt";
  EXPECT_EQ(Mensagem([&] { Copy("", p / "dest/", true); }), "AOrigem Is Empty");
  EXPECT_EQ(Mensagem([&] { Copy(p / "a.txt", "", true); }), "ADestino Is Empty");
  EXPECT_EQ(Mensagem([&] { Copy(faltando, p / "dest/", true); }),
            "FileManager.Copy, Path not found:" + faltando);
  // With overwrite false, the existing dest/a.txt makes the copy fail with the system's "File
  // exists" text, and the check after it shows the old content untouched.
  EXPECT_NE(Mensagem([&] { Copy(p / "a.txt", p / "dest/", false); }).find("File exists"),
            std::string::npos);
  EXPECT_EQ(LerBytes(p / "dest/a.txt"), "velho");
  // The destination folder nao-ha does not exist, and Copy does not create it.
  EXPECT_THROW(Copy(p / "a.txt", p / "nao-ha/", true), EOSError);
  Copy(p / "a.txt", p / "dest/", true);
  EXPECT_EQ(LerBytes(p / "dest/a.txt"), "novo");
}

// Recursive Delete must remove a tree that holds a read-only subfolder and a link to a folder
// outside it. The link goes, but the files it points to stay.
TEST(FileManagerDelete, ApagaTudoSemSeguirLigacoes) {
  TPastaTemporaria p;
  fs::create_directories(p / "velha/trava");
  GravarBytes(p / "velha/trava/a.txt", "a");
  fs::create_directories(p / "fora");
  GravarBytes(p / "fora/precioso.txt", "p");
  fs::create_directory_symlink(p / "fora", p / "velha/ligacao");
  ::chmod((p / "velha/trava").c_str(), 0555);
  Delete(p / "velha", true);
  EXPECT_FALSE(fs::exists(p / "velha"));
  EXPECT_EQ(LerBytes(p / "fora/precioso.txt"), "p");

  const std::string faltando = p / "sumiu";
  EXPECT_EQ(Mensagem([&] { Delete(faltando, true); }),
            "FileManager.Delete, Path not found:" + faltando);
  // A non-recursive Delete of a folder that still holds a file raises EOSError, while the same
  // call on a plain file removes it.
  EXPECT_THROW(Delete(p / "fora", false), EOSError);
  Delete(p / "fora/precioso.txt", false);
  EXPECT_FALSE(fs::exists(p / "fora/precioso.txt"));
}

TEST(FileManagerCreateDirectory, CriaOsPaisEFalhaQuandoExiste) {
  TPastaTemporaria p;
  // The flag lets the call create the missing parents a and a/b along with c.
  CreateDirectory(p / "a/b/c", true);
  EXPECT_TRUE(IsDirectory(p / "a/b/c"));
  // An existing path is an error, and the message is the fixed text followed directly by the path,
  // with no space between them.
  EXPECT_EQ(Mensagem([&] { CreateDirectory(p / "a/b", true); }),
            "FileManager.CreateDirectory, Path exists:" + (p / "a/b"));
}

// '?' stands for one character and '*' for any run of characters, and matching is case-sensitive
// (tarefa_... is left out). TAREFA.zip and OUTRA_... do not fit. Recursion enters the matching
// folder TAREFA_20240104_100000 but not x, so x/TAREFA_20240106_100000 is never listed.
TEST(FileManagerGetFiles, MascaraRecursaoEOrdem) {
  TPastaTemporaria p;
  for (const char* n : {"TAREFA_20240101_100000.zip", "TAREFA_20240102_100000.zip", "TAREFA.zip",
                        "OUTRA_20240101_100000.zip", "tarefa_20240103_100000.zip"})
    GravarBytes(p / n, "");
  fs::create_directories(p / "TAREFA_20240104_100000/TAREFA_20240105_100000");
  fs::create_directories(p / "x/TAREFA_20240106_100000");

  TArquiveList lista;
  EXPECT_TRUE(GetFiles(p.Caminho(), "TAREFA_????????_??????*", lista, true));
  std::vector<std::string> caminhos{"antes"};
  // ToStrings appends after the existing "antes" rather than replacing the vector's contents.
  ToStrings(lista, caminhos, false);
  // The paths come in reverse order: the nested 05 sorts above its parent 04, and 04 above the
  // .zip files of the 2nd and 1st.
  EXPECT_EQ(caminhos, (std::vector<std::string>{
                          "antes", p / "TAREFA_20240104_100000/TAREFA_20240105_100000",
                          p / "TAREFA_20240104_100000", p / "TAREFA_20240102_100000.zip",
                          p / "TAREFA_20240101_100000.zip"}));

  TArquiveList vazia;
  // No match returns false and leaves the list empty.
  EXPECT_FALSE(GetFiles(p.Caminho(), "NADA*", vazia, false));
  EXPECT_TRUE(vazia.Items().empty());
  // A file given as the folder throws, and the message carries a trailing space and no path.
  EXPECT_EQ(Mensagem([&] { GetFiles(p / "TAREFA.zip", "*", vazia, false); }),
            "Path not is a directory ");

  // The mask must cover the whole name. Seven digits against eight '?' fail, and a ".zip" suffix
  // not covered by '*' fails. The multibyte letters in AÇÃO match because the mask holds the same
  // bytes literally.
  struct {
    const char* Nome;
    const char* Mascara;
    bool Corresponde;
  } casos[] = {{"AÇÃO_20240101_100000", "AÇÃO_????????_??????", true},
               {"A_2024010_100000", "A_????????_??????", false},
               {"A_20240101_100000.zip", "A_????????_??????", false},
               {"abc", "*", true},
               {"abc", "a*c", true},
               {"abc", "a?", false}};
  for (const auto& c : casos)
    EXPECT_EQ(CorrespondeMascara(c.Nome, c.Mascara), c.Corresponde) << c.Nome << " " << c.Mascara;
}

}  // namespace
}  // namespace velmarith
