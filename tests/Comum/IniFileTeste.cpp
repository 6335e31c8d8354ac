// The INI layer against real files: bytes on disk, reading rules, errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Apoio/PastaTemporaria.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

class IniFileTeste : public ::testing::Test {
 protected:
  TPastaTemporaria FPasta;
  // FArquivo is built from FPasta, and this works only because members are initialized in
  // declaration order; putting this field above FPasta would build the path from a folder not yet
  // constructed.
  std::string FArquivo = FPasta / "tarefas.ini";
};

// Section and key names match without regard to case: the write to {a}/COMPACTAR replaces the line
// of {A}/compactar where it stands and takes the new spelling of the key, while the header keeps
// its first spelling. A new key goes after the last key of its section, and a new section goes at
// the end of the file.
TEST_F(IniFileTeste, GravaWindows1252ComCrlfNaOrdemEAcrescentaSecaoNoFim) {
  TIniFile ini(FArquivo);
  ini.WriteString("{A}", "tipo", "Banco de dados");
  ini.WriteString("{A}", "compactar", "Não");
  ini.WriteString("{B}", "tipo", "Arquivo");
  ini.WriteString("{A}", "manter", "3");       // new key: end of its section
  ini.WriteString("{a}", "COMPACTAR", "Sim");  // existing key, other case: in place
  EXPECT_EQ(LerBytes(FArquivo),
            "[{A}]\r\ntipo=Banco de dados\r\nCOMPACTAR=Sim\r\nmanter=3\r\n"
            "[{B}]\r\ntipo=Arquivo\r\n");
  // This write runs after the byte-exact check, so it can test the encoding of a key appended to
  // the section at the end of the file.
  ini.WriteString("{B}", "compactar", "Não");
  EXPECT_NE(LerBytes(FArquivo).find("compactar=N\xE3o\r\n"), std::string::npos)
      << "\"Não\" is one byte 0xE3 on disk";
}

// Reading accepts LF and CRLF line ends. It trims blanks around names and values and strips only
// the outermost pair of matching double or single quotes, so ""a"" reads as "a". A lone opening
// quote is kept as part of the value.
TEST_F(IniFileTeste, LeConformeAsRegrasDeNomesEValores) {
  GravarBytes(FArquivo,
              "[Secao]\n"
              "chave1 =  valor com brancos  \n"
              "aspas=\"  entre aspas \"\n"
              "simples='x'\n"
              "so_uma=\"abc\n"
              "duas=\"\"a\"\"\r\n"
              "vazio=\n"
              "acento=N\xE3o\n"
              "porta=0x1F\n"
              "porta_dolar=$10\n"
              "negativo=-5\n"
              "lixo=12abc\n"
              "[outra]\r\n"
              "chave1=outra\r\n");
  const TIniFile ini(FArquivo);
  struct Caso {
    const char* secao;
    const char* chave;
    const char* esperado;
  };
  // The last two cases show that a missing key and a missing section both give back the caller's
  // default.
  const Caso casos[] = {
      {"secao", "CHAVE1", "valor com brancos"},
      {"Secao", "aspas", "  entre aspas "},
      {"Secao", "simples", "x"},
      {"Secao", "so_uma", "\"abc"},
      {"Secao", "duas", "\"a\""},
      {"Secao", "vazio", ""},
      {"Secao", "acento", "Não"},
      {"OUTRA", "chave1", "outra"},
      {"Secao", "ausente", "padrão"},
      {"Ausente", "chave1", "padrão"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(ini.ReadString(caso.secao, caso.chave, "padrão"), caso.esperado)
        << caso.secao << "/" << caso.chave;
  }
  // Both 0x and $ mark hexadecimal, so 0x1F reads as 31 and $10 as 16.
  EXPECT_EQ(ini.ReadInteger("Secao", "porta", 3306), 31);
  EXPECT_EQ(ini.ReadInteger("Secao", "porta_dolar", 3306), 16);
  EXPECT_EQ(ini.ReadInteger("Secao", "negativo", 0), -5);
  // A number with trailing text ("12abc") gives the default, not 12. An empty value also gives the
  // default.
  EXPECT_EQ(ini.ReadInteger("Secao", "lixo", 3306), 3306);
  EXPECT_EQ(ini.ReadInteger("Secao", "vazio", 3306), 3306);
  // Section names come back spelled as in the file and in file order, even when a lookup used
  // another case.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Secao", "outra"}));
  // Key names come back trimmed: the line "chave1 =" yields "chave1".
  EXPECT_EQ(ini.ReadSection("secao").front(), "chave1");
}

// A missing file reads as an empty one: defaults and no sections.
TEST_F(IniFileTeste, ArquivoAusenteDaOPadraoENenhumaSecao) {
  const TIniFile ini(FPasta / "nao_existe.ini");
  EXPECT_EQ(ini.ReadString("DADOS", "identificacao", "x"), "x");
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_FALSE(std::ifstream(FPasta / "nao_existe.ini").good()) << "reading creates no file";
}

// A 10000-byte value is written and read back by separate instances, so the whole value goes
// through the disk.
TEST_F(IniFileTeste, ValorLongoVoltaInteiro) {
  const std::string longo(10000, 'x');
  TIniFile(FArquivo).WriteString("S", "origem", longo);
  EXPECT_EQ(TIniFile(FArquivo).ReadString("S", "origem", ""), longo);
}

// Each of these values would be changed by the reading rules (outer quotes, surrounding blanks, a
// lone quote). The writer keeps them by wrapping them in one extra pair of double quotes, which
// the reader then strips.
TEST_F(IniFileTeste, ValoresQueOLeitorAlterariaVoltamIguais) {
  TIniFile ini(FArquivo);
  const std::string valores[] = {"\"a|b\"|\"c\"", " com brancos ", "'simples'", "\"", "sem nada"};
  for (size_t i = 0; i < std::size(valores); ++i)
    ini.WriteString("S", "k" + std::to_string(i), valores[i]);
  const TIniFile lido(FArquivo);
  for (size_t i = 0; i < std::size(valores); ++i) {
    EXPECT_EQ(lido.ReadString("S", "k" + std::to_string(i), "?"), valores[i]);
  }
  // The wrapping adds one quote at each end and does not double the quotes inside.
  EXPECT_NE(LerBytes(FArquivo).find("k0=\"\"a|b\"|\"c\"\"\r\n"), std::string::npos);
  EXPECT_NE(LerBytes(FArquivo).find("k4=sem nada\r\n"), std::string::npos)
      << "plain values stay bare";
}

// ReadSubSections returns the sections named by the prefix plus a backslash, matched without
// regard to case and listed in file order. "{G}X" has no backslash after the prefix and
// "{OUTRA}\0" has another prefix, so neither is returned.
TEST_F(IniFileTeste, ApagaSecaoESubsecoesSaoListadasEmOrdem) {
  TIniFile ini(FArquivo);
  ini.WriteString("{G}\\0", "destino", "a");
  ini.WriteString("{OUTRA}\\0", "destino", "b");
  ini.WriteString("{g}\\1", "destino", "c");
  ini.WriteString("{G}X", "destino", "d");
  EXPECT_EQ(ini.ReadSubSections("{G}"), (std::vector<std::string>{"{G}\\0", "{g}\\1"}));
  ini.EraseSections(ini.ReadSubSections("{G}"));
  // A fresh instance reads the file again, which shows that the erase reached the disk and removed
  // each header together with its keys.
  EXPECT_EQ(TIniFile(FArquivo).ReadSections(), (std::vector<std::string>{"{OUTRA}\\0", "{G}X"}));
  EXPECT_EQ(LerBytes(FArquivo), "[{OUTRA}\\0]\r\ndestino=b\r\n[{G}X]\r\ndestino=d\r\n");
}

// Comment lines and the blank line stay where they are. The new key c=3 goes after a=1, the last
// key line of [S], and so before the blank line that ends the section.
TEST_F(IniFileTeste, ComentariosELinhasAlheiasSaoPreservados) {
  GravarBytes(FArquivo, "; comentario\r\n[S]\r\n; outro\r\na=1\r\n\r\n[T]\r\nb=2\r\n");
  TIniFile(FArquivo).WriteString("S", "c", "3");
  EXPECT_EQ(LerBytes(FArquivo),
            "; comentario\r\n[S]\r\n; outro\r\na=1\r\nc=3\r\n\r\n[T]\r\nb=2\r\n");
}

// The expected message has the full path, and it is built by joining Caminho() directly to
// "sem_pasta/...", so Caminho() ends with a separator.
TEST_F(IniFileTeste, EscritaRecusadaInformaOCaminhoCompleto) {
  TIniFile ini(FPasta / "sem_pasta/tarefas.ini");
  try {
    ini.WriteString("S", "a", "1");
    FAIL() << "write into a missing folder must fail";
  } catch (const EvmErro& erro) {
    EXPECT_EQ(std::string(erro.what()),
              "Unable to write to " + FPasta.Caminho() + "sem_pasta/tarefas.ini");
  }
}

// If the newline were accepted, it would put a second line "b=injetada" into the file. The check
// shows the refused write leaves the earlier bytes as they were.
TEST_F(IniFileTeste, QuebraDeLinhaNoValorERecusadaSemTocarNoArquivo) {
  TIniFile ini(FArquivo);
  ini.WriteString("S", "a", "1");
  EXPECT_THROW(ini.WriteString("S", "b", "linha1\nb=injetada"), EvmErro);
  EXPECT_EQ(LerBytes(FArquivo), "[S]\r\na=1\r\n");
}

// The later write must keep the 0640 mode set after the first write. The folder then holds exactly
// one entry, the INI file itself, so the write leaves no temporary file behind.
TEST_F(IniFileTeste, GravacaoConservaPermissoesENaoDeixaTemporarios) {
  TIniFile ini(FArquivo);
  ini.WriteString("S", "a", "1");
  std::filesystem::permissions(FArquivo, std::filesystem::perms(0640));
  ini.WriteStrings("S", {{"b", "2"}, {"c", "3"}});
  EXPECT_EQ(std::filesystem::status(FArquivo).permissions(), std::filesystem::perms(0640));
  int arquivos = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FPasta.Caminho()))
    ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

// Each write starts from the file as it is on disk at that moment. If segundo wrote from what it
// saw when constructed, its write would drop the key "a".
TEST_F(IniFileTeste, EscritaPartePeloArquivoAtualNaoPeloInstantaneo) {
  TIniFile primeiro(FArquivo);
  TIniFile segundo(FArquivo);
  primeiro.WriteString("S", "a", "1");
  segundo.WriteString("S", "b", "2");  // its snapshot predates "a"
  const TIniFile lido(FArquivo);
  EXPECT_EQ(lido.ReadString("S", "a", ""), "1");
  EXPECT_EQ(lido.ReadString("S", "b", ""), "2");
}

}  // namespace
}  // namespace velmarith

namespace velmarith {
namespace {

namespace fs = std::filesystem;
// This is the uid of the account the helper's comment calls "nobody", and it is used as the gid as
// well.
constexpr uid_t NINGUEM = 65534;

// Runs AEscrita in a child process under the user "nobody" (only as root)
// and returns the message of its error, "" when it wrote.
template <typename Escrita>
std::string ComoNinguem(Escrita AEscrita) {
  // The pipe carries the child's error text to the parent, because an exception cannot cross the
  // fork.
  int canal[2];
  // "pipe" is not empty, so a pipe failure reads to the caller as a failed write.
  if (::pipe(canal) != 0) return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(canal[0]);
    std::string mensagem;
    // The group is dropped first: once setresuid gives up root, the process may no longer change
    // its group ids.
    if (::setresgid(NINGUEM, NINGUEM, NINGUEM) != 0 ||
        ::setresuid(NINGUEM, NINGUEM, NINGUEM) != 0) {
      mensagem = "setresuid";
    } else {
      try {
        AEscrita();
      } catch (const std::exception& erro) {
        mensagem = erro.what();
      }
    }
    (void)!::write(canal[1], mensagem.data(), mensagem.size());
    ::_exit(0);
  }
  ::close(canal[1]);
  // The parent closed its copy of the write end before this point. Without that, read would never
  // see end of file and the loop would block after the child exits.
  std::string mensagem;
  char bloco[512];
  for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;)
    mensagem.append(bloco, static_cast<size_t>(n));
  ::close(canal[0]);
  ::waitpid(pid, nullptr, 0);
  // An empty message means the write ran as nobody and raised nothing.
  return mensagem;
}

struct TDono {
  uid_t Uid;
  gid_t Gid;
  mode_t Modo;
};
// Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
TDono Dono(const std::string& ACaminho) {
  struct stat info {};
  ::stat(ACaminho.c_str(), &info);
  return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

// What a write does to the file it replaces, case by case: a fixture file
// prepared in a folder of its own, written by this process or by "nobody".
TEST(GravacaoIni, RespeitaOArquivoQueSubstitui) {
  // Being root decides which cases run, how the first case sets its modes, and whether that case
  // writes as nobody.
  const bool root = ::geteuid() == 0;
  struct Caso {
    const char* descricao;
    bool soRoot;
    bool comoNinguem;
    std::function<void(const std::string& APasta, const std::string& AArquivo)> Preparar;
    std::function<void(const std::string& APasta, const std::string& AArquivo,
                       const std::string& AErro)>
        Verificar;
  };
  const std::string original = "[{A}]\r\ntipo=Arquivo\r\n";
  const Caso casos[] = {
      {"no write permission for the writer: refused, though the folder allows the rename", false,
       root,
       [&](const std::string& P, const std::string& A) {
         GravarBytes(A, original);
         fs::permissions(P, fs::perms(0777));
         // As root the writer is nobody, for whom 0644 gives no write bit. Otherwise this process
         // writes, and 0444 denies it. The 0777 folder shows the refusal comes from the file's own
         // mode and not from the folder.
         fs::permissions(A, fs::perms(root ? 0644 : 0444));
       },
       [&](const std::string&, const std::string& A, const std::string& E) {
         EXPECT_EQ(E, "Unable to write to " + A);
         EXPECT_EQ(LerBytes(A), original);
       }},
      {"another user's file: owner, group and mode kept", true, false,
       [&](const std::string&, const std::string& A) {
         GravarBytes(A, original);
         // Changing the owner to nobody needs root, which is why this case is root-only.
         ASSERT_EQ(::chown(A.c_str(), NINGUEM, NINGUEM), 0);
         fs::permissions(A, fs::perms(0640));
       },
       [&](const std::string&, const std::string& A, const std::string& E) {
         EXPECT_EQ(E, "");
         const TDono d = Dono(A);
         EXPECT_EQ(d.Uid, NINGUEM);
         EXPECT_EQ(d.Gid, NINGUEM);
         EXPECT_EQ(d.Modo, 0640u);
       }},
      {"a file the writer may write but not own: written, owner kept", true, true,
       [&](const std::string& P, const std::string& A) {
         GravarBytes(A, original);
         fs::permissions(P, fs::perms(0777));
         fs::permissions(A, fs::perms(0666));
       },
       [&](const std::string&, const std::string& A, const std::string& E) {
         EXPECT_EQ(E, "");
         // Nobody may write the 0666 file but cannot own it, so the file keeps root (uid 0) as
         // owner and keeps its mode.
         EXPECT_EQ(Dono(A).Uid, 0u);
         EXPECT_EQ(Dono(A).Modo, 0666u);
       }},
      {"a symbolic link: written through, the link stays", false, false,
       [&](const std::string& P, const std::string& A) {
         fs::create_directories(P + "dados");
         GravarBytes(P + "dados/real.ini", original);
         // The link target is relative, so it resolves against the folder that holds the link.
         fs::create_symlink("dados/real.ini", A);
       },
       [&](const std::string& P, const std::string& A, const std::string& E) {
         EXPECT_EQ(E, "");
         EXPECT_TRUE(fs::is_symlink(A));
         EXPECT_NE(LerBytes(P + "dados/real.ini").find("nome_tarefa=NOVA"), std::string::npos);
       }},
      {"a UTF-8 byte-order mark: the first section is read and the mark kept", false, false,
       [&](const std::string&, const std::string& A) { GravarBytes(A, "\xEF\xBB\xBF" + original); },
       [&](const std::string&, const std::string& A, const std::string& E) {
         EXPECT_EQ(E, "");
         // The mark does not hide the first header: {A} is read, and {B} is appended after it.
         EXPECT_EQ(TIniFile(A).ReadSections(), (std::vector<std::string>{"{A}", "{B}"}));
         EXPECT_EQ(TIniFile(A).ReadString("{A}", "tipo", ""), "Arquivo");
         EXPECT_TRUE(LerBytes(A).starts_with("\xEF\xBB\xBF[{A}]\r\n"));
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.descricao);
    if (caso.soRoot && !root) {
      std::printf("skipped without root: %s\n", caso.descricao);
      continue;
    }
    // Each case gets its own folder, so the modes and links of one case do not reach the next.
    testes::TPastaTemporaria pasta;
    const std::string arquivo = pasta / "tarefas.ini";
    caso.Preparar(pasta.Caminho(), arquivo);
    // Every case makes the same write, adding the new section {B}, so only the prepared file
    // differs between cases.
    auto escrever = [&] { TIniFile(arquivo).WriteStrings("{B}", {{"nome_tarefa", "NOVA"}}); };
    std::string erro;
    if (caso.comoNinguem) {
      erro = ComoNinguem(escrever);
    } else {
      try {
        escrever();
      } catch (const std::exception& e) {
        erro = e.what();
      }
    }
    caso.Verificar(pasta.Caminho(), arquivo, erro);
  }
}

// Every INI file a program makes (the manager's task store, the state, a
// run request, the history) under the usual umask 022: readable by no other
// account, and by the group only in a folder its group shares as the
// package's data folder (set-gid, group-writable).
TEST(GravacaoIni, ArquivosNovosNaoSaoLegiveisPorOutros) {
  // The umask is fixed so the expected modes do not depend on the environment, and the old umask
  // is restored after the loop.
  const mode_t umaskAntes = ::umask(022);
  struct TCaso {
    const char* Caso;
    mode_t ModoPasta;
    mode_t Esperado;
  };
  // Only a folder that is both set-gid and group-writable opens the files to the group (0660).
  // Otherwise they get 0600.
  const TCaso casos[] = {
      {"plain folder", 0755, 0600},
      {"the package's group folder", 02770, 0660},
      {"group-writable without set-gid: the files would take our group", 0770, 0600},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    TPastaTemporaria pasta;
    const gid_t grupo = 65534;  // nogroup: a group the folder does not start with
    // Passing -1 as the uid leaves the owner unchanged and changes only the group.
    ASSERT_EQ(::chown(pasta.Caminho().c_str(), static_cast<uid_t>(-1), grupo), 0);
    ASSERT_EQ(::chmod(pasta.Caminho().c_str(), c.ModoPasta), 0);
    const std::string dir = pasta.Caminho();
    // Four different writers each create one file, and all four must get the same mode.
    TIniFile(dir + ARQUIVO_TAREFAS).WriteString("{A}", "tipo", "Arquivo");
    GravarEstado(dir + "estado.ini", TEstadoServico{});
    SolicitarExecucao(dir, "{A}", "");
    TvmUtil::GerarHistorico("{A}", dir + ARQUIVO_TAREFAS, dir + ARQUIVO_HISTORICO);
    for (const char* nome :
         {ARQUIVO_TAREFAS, "estado.ini", ARQUIVO_SOLICITACOES, ARQUIVO_HISTORICO}) {
      struct stat info {};
      ASSERT_EQ(::stat((dir + nome).c_str(), &info), 0) << nome;
      EXPECT_EQ(info.st_mode & 07777, c.Esperado) << nome;
      // In the set-gid folder the files take the folder's group, not the group of this process.
      if (c.Esperado == 0660) {
        EXPECT_EQ(info.st_gid, grupo) << nome;
      }
    }
  }
  ::umask(umaskAntes);
}

TEST(GravacaoIni, TemporariosDeUmEscritorMortoSaoRemovidos) {
  testes::TPastaTemporaria pasta;
  // The pattern removed is a dot, the target file's name, a dot, and exactly six letters or
  // digits. Each entry in alheios breaks one part of that pattern: three characters, an extra
  // prefix, a hyphen, or no leading dot.
  const std::string restos[] = {".tarefas.ini.Ab3xYz", ".history.ini.000000"};
  const std::string alheios[] = {".tarefas.ini.abc", "x.tarefas.ini.Ab3xYz", ".tarefas.ini.Ab3xY-",
                                 "tarefas.ini.Ab3xYz"};
  for (const auto& nome : restos) GravarBytes(pasta / nome, "parte");
  for (const auto& nome : alheios) GravarBytes(pasta / nome, "alheio");
  TIniFile(pasta / "tarefas.ini").WriteString("S", "a", "1");
  // Writing history.ini removes its own leftover, so each writer cleans up after the file it
  // replaces.
  TvmUtil::GerarHistorico("{A}", "/copia", pasta / "history.ini");
  for (const auto& nome : restos) EXPECT_FALSE(fs::exists(pasta / nome)) << nome;
  for (const auto& nome : alheios) EXPECT_TRUE(fs::exists(pasta / nome)) << nome;
}

TEST(GravacaoIni, VariasChavesNumaGravacao) {
  testes::TPastaTemporaria pasta;
  const std::string arquivo = pasta / "t.ini";
  GravarBytes(arquivo, "[S]\nA=1\n\n[T]\nx=1\n");
  // "s" finds [S] and "a" replaces A=1 in place. "b" and then "B" name one key, so the later value
  // 4 with the later spelling is kept. The output also shows the LF-only input rewritten with CRLF
  // throughout.
  TIniFile(arquivo).WriteStrings("s", {{"b", "2"}, {"a", "3"}, {"B", "4"}, {"c", "5"}});
  EXPECT_EQ(LerBytes(arquivo), "[S]\r\na=3\r\nB=4\r\nc=5\r\n\r\n[T]\r\nx=1\r\n")
      << "in place, then new keys after the section's last line; a key named twice takes the later "
         "value";
}

}  // namespace
}  // namespace velmarith
