// Listing lines as servers send them (ProFTPD's MLSD, vsftpd's and
// OpenSSH's long listings) and hostile ones: what is taken, what is skipped.
#include <gtest/gtest.h>

#include "Remoto/ListagemRemota.h"

namespace velmarith::remoto {
namespace {

// One listing line and what the reader must make of it. Nome and Tamanho are checked only when
// Lida is true, so rejected cases fill them with placeholders.
struct TLinha {
  const char* Caso;
  const char* Linha;
  bool Lida;
  const char* Nome;
  int64_t Tamanho;
};

// Runs every case through the given line reader with a fresh TArquivoRemoto, so no field carries
// over from the previous case.
template <size_t N>
void Conferir(bool (*ALer)(const std::string&, TArquivoRemoto&), const TLinha (&ACasos)[N]) {
  for (const auto& c : ACasos) {
    SCOPED_TRACE(c.Caso);
    TArquivoRemoto arquivo;
    // ASSERT_EQ returns from Conferir alone, so a wrong accept or reject skips the remaining cases
    // of that table rather than checking fields a refused line never set.
    ASSERT_EQ(ALer(c.Linha, arquivo), c.Lida);
    if (!c.Lida) continue;
    EXPECT_EQ(arquivo.Nome, c.Nome);
    EXPECT_EQ(arquivo.Tamanho, c.Tamanho);
  }
}

// In MLSD the name is everything after the first "; ", so it keeps spaces and ';'. A missing,
// signed or overflowing size still reads the file, with Tamanho -1, while dir, cdir and pdir
// entries are skipped.
TEST(ListagemRemota, LinhasMlsd) {
  const TLinha casos[] = {
      {"ProFTPD, arquivo oculto",
       "modify=20261216115300;perm=adfrw;size=2;type=file;unique=FD00U2;UNIX.group=0;"
       "UNIX.mode=0600;UNIX.owner=0; .VENDAS_20260101_000000.zip.parcial",
       true, ".VENDAS_20260101_000000.zip.parcial", 2},
      {"tipo em maiúsculas, nome com espaços e ';'", "Type=FILE;Size=10; a b;c.zip", true,
       "a b;c.zip", 10},
      {"sem tamanho", "type=file; x.zip", true, "x.zip", -1},
      {"tamanho absurdo", "type=file;size=99999999999999999999999; x.zip", true, "x.zip", -1},
      {"tamanho com sinal", "type=file;size=-5; x.zip", true, "x.zip", -1},
      {"pasta", "type=dir;size=4096; sub", false, "", 0},
      {"pasta atual", "type=cdir; .", false, "", 0},
      {"pasta acima", "type=pdir; ..", false, "", 0},
      {"sem nome", "type=file;size=1; ", false, "", 0},
      {"sem espaço", "type=file;size=1;x.zip", false, "", 0},
      {"vazia", "", false, "", 0},
      {"fato sem valor", "type;size; x", false, "", 0},
  };
  Conferir(&LerLinhaMlsd, casos);
}

// In long listings an unreadable size rejects the whole line, unlike MLSD. Only '-' entries are
// taken, and the name after the time may hold spaces.
TEST(ListagemRemota, LinhasLongas) {
  const TLinha casos[] = {
      {"vsftpd LIST -a", "-rw-------    1 105      65534           2 Dec 16 11:49 .f.parcial", true,
       ".f.parcial", 2},
      {"OpenSSH", "-rw-------    1 root     root     20971520 Dec 15 19:53 VENDAS 1.zip", true,
       "VENDAS 1.zip", 20971520},
      {"pasta", "drwxr-xr-x    2 105      0            4096 Dec 16 11:49 .", false, "", 0},
      {"ligação", "lrwxrwxrwx 1 a b 4 Dec 16 11:49 x -> y", false, "", 0},
      {"tamanho não numérico", "-rw------- 1 a b xx Dec 16 11:49 x", false, "", 0},
      {"tamanho absurdo", "-rw------- 1 a b 99999999999999999999999 Dec 16 11:49 x", false, "", 0},
      {"campos de menos", "-rw------- 1 a b 2 Dec 16", false, "", 0},
      {"sem nome", "-rw------- 1 a b 2 Dec 16 11:49 ", false, "", 0},
      {"total", "total 16", false, "", 0},
  };
  Conferir(&LerLinhaLonga, casos);
}

}  // namespace
}  // namespace velmarith::remoto
