// Work folders under a shared temporary directory: made for the service
// alone, and refused when someone else made or replaced them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Apoio/PastaTemporaria.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::TPastaTemporaria;

// `lstat` reports a link's own mode, not its target's. The mask 07777 keeps the permission bits
// plus setuid, setgid and sticky, and drops the file type. A failed `lstat` leaves `info` zeroed,
// so the result is 0.
mode_t Modo(const std::string& ACaminho) {
  struct stat info {};
  ::lstat(ACaminho.c_str(), &info);
  return info.st_mode & 07777;
}

// Every level of the relative path is expected to get mode 0700, and the call returns the base
// joined with that path. A level later widened to 0777 by hand is narrowed back to 0700 by the
// next call.
TEST(PastaPrivada, CriaCadaNivelSoParaOServico) {
  TPastaTemporaria pasta;
  EXPECT_EQ(plataforma::GarantirPastaPrivada(pasta.Caminho(), "backup_mysql_database/{A}/"),
            pasta / "backup_mysql_database/{A}/");
  EXPECT_EQ(Modo(pasta / "backup_mysql_database"), 0700u);
  EXPECT_EQ(Modo(pasta / "backup_mysql_database/{A}"), 0700u);
  fs::permissions(pasta / "backup_mysql_database", fs::perms(0777));
  plataforma::GarantirPastaPrivada(pasta.Caminho(), "backup_mysql_database/{A}/");
  EXPECT_EQ(Modo(pasta / "backup_mysql_database"), 0700u) << "opened up by hand: closed again";
}

// A level that is a symlink and a path climbing out with "../" are both expected to throw
// `EvmErro`. The link's target must stay empty.
TEST(PastaPrivada, RecusaLinkOuPastaDeOutroUsuario) {
  TPastaTemporaria pasta;
  TPastaTemporaria alvo;
  fs::create_directory_symlink(alvo.Caminho(), pasta / "backup_mysql_database");
  EXPECT_THROW(plataforma::GarantirPastaPrivada(pasta.Caminho(), "backup_mysql_database/{A}/"),
               EvmErro);
  EXPECT_TRUE(fs::is_empty(alvo.Caminho())) << "nothing made through the link";
  EXPECT_THROW(plataforma::GarantirPastaPrivada(pasta.Caminho(), "../fora/"), EvmErro);

  // The expectations checked before the skip still count.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  fs::create_directory(pasta / "alheia");
  // 65534 is simply a uid/gid other than root's; the folder is given to it so its owner differs
  // from the caller.
  ASSERT_EQ(::chown((pasta / "alheia").c_str(), 65534, 65534), 0);
  EXPECT_THROW(plataforma::GarantirPastaPrivada(pasta.Caminho(), "alheia/{A}/"), EvmErro);
}

}  // namespace
}  // namespace velmarith
