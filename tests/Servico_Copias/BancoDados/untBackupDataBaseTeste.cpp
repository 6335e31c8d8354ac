// Names, packing, placement in the destination, rotation and history.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Apoio/ProgramaExterno.h"
#include "Apoio/ServidorMariaDB.h"
#include "Apoio/ServidoresRemotos.h"
#include "ApoioBackup.h"
#include "BancoDados/NomesBackup.h"
#include "BancoDados/RotacaoCopias.h"
#include "Comum/IniFile.h"
#include "Zip/LeitorZip.h"

namespace velmarith::testes {
namespace {

namespace fs = std::filesystem;

// Each test hands a TExecucao to Executar and checks what lands in its folders under FPasta. The
// expected names below show that the defaults give the name "VENDAS LOJA" and the moment
// 2018-08-14 23:30:05, so every plain run's copy ends in "_20180814_233005".
class Entrega : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The server, the fixture database loja and the empty database
  // erp are shared by every test below, including the ones that run jobs in parallel threads.
  static void SetUpTestSuite() {
    UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
    CriarBancoFixture("loja", 200);
    CriarBancoVazio("erp");
  }

  // The default destination is three levels below FPasta and does not exist yet, so each run that
  // keeps it must create the whole path itself.
  TExecucao Execucao(const std::string& ABanco = "erp") {
    TExecucao e;
    e.Banco = ABanco;
    e.Destino = FPasta / "destino/sub/pasta";
    e.Historico = FPasta / "history.ini";
    return e;
  }

  // Only a return of 0 is checked: under POSIX the shell's wait status is 0 only when the command
  // exited with code 0.
  static int Sistema(const std::string& AComando) { return std::system(AComando.c_str()); }

  TPastaTemporaria FPasta;
};

// Worked cases: spaces become underscores one for one, so "Ação  Filial" gives "Ação__Filial" with
// its accents kept. With MarcaTempo the database and the stamp yyyymmdd_hhmmss follow the name.
// Without it only the name and extension remain, so database "outro" leaves no trace in the name.
TEST(FormarNomes, NomesDeUmaExecucao) {
  TDataHora momento = CriarDataHora(2018, 8, 14, 23, 30, 5);
  struct {
    const char* Nome;
    const char* Banco;
    bool Compactar, MarcaTempo;
    const char* Final;
  } casos[] = {
      {"VENDAS LOJA", "erp", true, true, "/d/VENDAS_LOJA_erp_20180814_233005.zip"},
      {"VENDAS LOJA", "erp", true, false, "/d/VENDAS_LOJA.zip"},
      {"VENDAS LOJA", "outro", false, false, "/d/VENDAS_LOJA.sql"},
      {"Ação  Filial", "erp", false, true, "/d/Ação__Filial_erp_20180814_233005.sql"},
  };
  for (const auto& c : casos) {
    auto n = FormarNomes(c.Nome, c.Banco, "/d", c.Compactar, c.MarcaTempo, "{ID}", "/t/", momento);
    EXPECT_EQ(n.ArquivoFinal, c.Final);
    EXPECT_EQ(n.PastaTrabalho, "/t/{ID}/");
    EXPECT_TRUE(n.ArquivoSql.ends_with(".sql"));
    // The file the run hands on is the archive when packing and the plain dump otherwise.
    EXPECT_EQ(n.Saida, c.Compactar ? n.ArquivoZip : n.ArquivoSql);
  }
}

TEST_F(Entrega, ArquivoCompactadoComSenhaAbreNo7z) {
  // Two passwords: one with a space and shell symbols, and the empty one, which must give an
  // archive with no encryption.
  for (std::string senha : {"s3nh@ X!", ""}) {
    SCOPED_TRACE(senha);
    TPastaTemporaria pasta;
    TExecucao e = Execucao("loja");
    e.Destino = pasta / "d";
    e.Historico = pasta / "history.ini";
    e.Compactar = true;
    e.SenhaZip = senha;
    ASSERT_EQ(Executar(e), "");
    const std::string zip = e.Destino + "/VENDAS_LOJA_loja_20180814_233005.zip";
    ASSERT_EQ(Entradas(e.Destino),
              std::vector<std::string>{"VENDAS_LOJA_loja_20180814_233005.zip"});

    const std::string saida = pasta / "x";
    // Single quotes make the shell pass the space and "!" to 7zz as they are. An empty password
    // becomes -p'', which 7zz receives as an empty password.
    ASSERT_EQ(Sistema("7zz x -y -p'" + senha + "' -o'" + saida + "' '" + zip + "' >/dev/null"), 0);
    EXPECT_EQ(Entradas(saida), std::vector<std::string>{"VENDAS_LOJA_loja_20180814_233005.sql"});
    const auto linhas = Linhas(saida + "/VENDAS_LOJA_loja_20180814_233005.sql");
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.front(), "-- MySQL Administrator dump 1.4");
    // Delivered: neither the dump nor the archive stays in the work folder.
    EXPECT_EQ(Entradas(PastaTrabalho(e.Identificador)), std::vector<std::string>{});
    // Encrypted exactly when there is a password.
    int errada = Sistema("7zz t -p'errada' '" + zip + "' >/dev/null 2>&1");
    // Testing with a wrong password fails only for an encrypted archive. With no password the
    // archive tests clean, so the result of the test command tracks whether a password was set.
    EXPECT_EQ(errada != 0, !senha.empty());

    std::string historico = LerBytes(e.Historico);
    // History sections are named identifier, backslash, entry number, and the first run of a task
    // writes entry 0.
    EXPECT_NE(historico.find("[" + e.Identificador + "\\0]"), std::string::npos) << historico;
    EXPECT_NE(historico.find("destino=" + zip), std::string::npos) << historico;
    EXPECT_NE(historico.find("verificacao=ZIP lido por inteiro, CRC de 1 entrada(s) conferido; "
                             "fim do dump conferido"),
              std::string::npos)
        << historico;
  }
}

// A dump zipped while it is written, its pieces deflated on every core and
// joined into one stream: unpacked by 7-Zip, by unzip (traditional scheme)
// and by our own reader, it is byte for byte the dump an unpacked run
// writes, under both schemes.
TEST_F(Entrega, DumpCompactadoDuranteAEscritaIgualAoDumpSimples) {
  // A large table gives a reference dump from an unpacked run. Every packed run below must
  // reproduce it byte for byte.
  CriarBancoFixture("grande", 300000);
  TExecucao simples = Execucao("grande");
  simples.Destino = FPasta / "simples";
  ASSERT_EQ(Executar(simples), "");
  const std::string nome = "VENDAS_LOJA_grande_20180814_233005";
  const std::string sql = LerBytes(simples.Destino + "/" + nome + ".sql");
  // The 12 MiB floor keeps the dump large enough to be split into more than one piece.
  ASSERT_GT(sql.size(), 12u << 20) << "several pieces";
  for (const auto cripto : {TCriptografiaZip::Tradicional, TCriptografiaZip::Aes256}) {
    const bool aes = cripto == TCriptografiaZip::Aes256;
    SCOPED_TRACE(aes ? "AES" : "tradicional");
    TExecucao e = Execucao("grande");
    e.Destino = FPasta / (aes ? "aes" : "tradicional");
    e.Compactar = true;
    e.SenhaZip = "s3nh@ X!";
    e.Criptografia = cripto;
    ASSERT_EQ(Executar(e), "");
    const std::string zip = e.Destino + "/" + nome + ".zip";
    const std::string sete = e.Destino + "/7z";
    ASSERT_EQ(Sistema("7zz x -y -p'" + e.SenhaZip + "' -o'" + sete + "' '" + zip + "' >/dev/null"),
              0);
    EXPECT_TRUE(LerBytes(sete + "/" + nome + ".sql") == sql);
    if (!aes) {
      const std::string unzip = e.Destino + "/unzip";
      ASSERT_EQ(Sistema("unzip -q -P '" + e.SenhaZip + "' '" + zip + "' -d '" + unzip + "'"), 0);
      EXPECT_TRUE(LerBytes(unzip + "/" + nome + ".sql") == sql);
    }
    // Our own reader pulls the single entry in 64 KiB blocks until Ler returns 0, and the
    // assembled text must equal the reference dump.
    TLeitorZip leitor(zip, e.SenhaZip);
    ASSERT_EQ(leitor.Entradas().size(), 1u);
    auto leitura = leitor.Abrir(leitor.Entradas()[0]);
    std::string lido;
    char bloco[1 << 16];
    while (const size_t n = leitura.Ler(bloco, sizeof bloco)) lido.append(bloco, n);
    EXPECT_TRUE(lido == sql);
  }
}

// The copy in the destination damaged between writing and reading back:
// the run fails, nothing is recorded, the copy stays under its failed name,
// and the next good run's rotation neither counts nor removes it.
TEST_F(Entrega, CopiaDanificadaAntesDaVerificacaoEhFalha) {
  // Flipping the lowest bit of the middle byte keeps the size unchanged, so only a check of the
  // content can catch it.
  auto virarByte = [](const std::string& ACopia) {
    std::string bytes = LerBytes(ACopia);
    bytes[bytes.size() / 2] ^= 0x01;
    GravarBytes(ACopia, bytes);
  };
  // Dropping the last 8 bytes removes the tail of the dump, where the closing line sits.
  auto cortarFim = [](const std::string& ACopia) {
    fs::resize_file(ACopia, fs::file_size(ACopia) - 8);
  };
  struct TCaso {
    const char* Nome;
    bool Compactar;
    TCriptografiaZip Cripto;
    std::function<void(const std::string&)> Danificar;
    const char* Reprovada;
    const char* Motivo;
  } casos[] = {
      {"ZIP AES com byte trocado", true, TCriptografiaZip::Aes256, virarByte,
       "VENDAS_LOJA_loja_20180814_233005.falhou-verificacao.zip", "Verificação do ZIP "},
      {"ZIP tradicional com byte trocado", true, TCriptografiaZip::Tradicional, virarByte,
       "VENDAS_LOJA_loja_20180814_233005.falhou-verificacao.zip", "Verificação do ZIP "},
      {"dump sem as linhas finais", false, TCriptografiaZip::Tradicional, cortarFim,
       "VENDAS_LOJA_loja_20180814_233005.falhou-verificacao.sql", "Verificação do dump "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    TPastaTemporaria pasta;
    TExecucao e = Execucao("loja");
    e.Destino = pasta / "d";
    e.Historico = pasta / "history.ini";
    e.Compactar = c.Compactar;
    e.SenhaZip = "Sênha";
    e.Criptografia = c.Cripto;
    // Keep 1 means the second run's rotation removes every older copy it counts as the task's. The
    // failed copy surviving that run shows its renamed form is not counted.
    e.Manter = 1;
    // The hook damages the copy in the destination after it is placed and before it is read back.
    e.AntesDeVerificar = c.Danificar;
    const std::string erro = Executar(e);
    EXPECT_TRUE(erro.starts_with(c.Motivo)) << erro;
    EXPECT_EQ(Entradas(e.Destino), std::vector<std::string>{c.Reprovada});
    EXPECT_FALSE(fs::exists(e.Historico)) << "falha registrada como backup";

    e.AntesDeVerificar = nullptr;
    // A later moment gives the second run its own stamped name, distinct from the failed one.
    e.Momento = CriarDataHora(2018, 8, 15, 23, 30, 5);
    ASSERT_EQ(Executar(e), "");
    auto entradas = Entradas(e.Destino);
    // Two entries: the failed copy left as it was and the good copy just made.
    EXPECT_EQ(entradas.size(), 2u);
    EXPECT_EQ(std::count(entradas.begin(), entradas.end(), c.Reprovada), 1);
    EXPECT_TRUE(fs::exists(e.Historico));
  }
}

TEST_F(Entrega, NomeComBrancosEAcentosEDestinoNovo) {
  TExecucao e = Execucao();
  e.NomeBackup = "Cópia Diária";
  ASSERT_EQ(Executar(e), "");
  // The destination's three missing folders were created, and the accents survive in the name.
  EXPECT_EQ(Entradas(e.Destino), std::vector<std::string>{"Cópia_Diária_erp_20180814_233005.sql"});
}

TEST_F(Entrega, SemMarcaDeTempoOSegundoSoEntraSeARotacaoLiberaONome) {
  // Keep 1 lets each run replace the previous copy (only once the new one is
  // complete); with 0 or 2 the earlier copy stays and the second run fails.
  struct {
    int Manter;
    const char* Segunda;
  } casos[] = {
      {0, "The specified file already exists"}, {2, "The specified file already exists"}, {1, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Manter);
    TPastaTemporaria pasta;
    TExecucao e = Execucao();
    e.Destino = pasta / "d";
    e.Historico = pasta / "history.ini";
    e.MarcaTempo = false;
    e.Manter = c.Manter;
    ASSERT_EQ(Executar(e), "");
    // Overwriting the first copy with "anterior" lets the checks below tell whether the second run
    // replaced it.
    const std::string copia = e.Destino + "/VENDAS_LOJA.sql";
    GravarBytes(copia, "anterior");
    // A different moment still gives "VENDAS_LOJA.sql": without a stamp the name does not depend
    // on the time.
    e.Momento.Minuto += 1;
    EXPECT_EQ(Executar(e), c.Segunda);
    EXPECT_EQ(Entradas(e.Destino), std::vector<std::string>{"VENDAS_LOJA.sql"});
    // The earlier bytes remain exactly when the second run failed.
    EXPECT_EQ(LerBytes(copia) == "anterior", *c.Segunda != '\0');
    std::string historico = LerBytes(e.Historico);
    // Entry 1, the second run's history, is written only when that run succeeds.
    EXPECT_EQ(historico.find("\\1]") != std::string::npos, *c.Segunda == '\0') << historico;
  }
}

TEST_F(Entrega, RotacaoGuardaAsMaisNovasDaPropriaTarefa) {
  // Copies of another task whose name begins with this one's, and a stray
  // file, must survive every rotation.
  const std::vector<std::string> alheios = {
      "VENDAS_LOJA_2.sql", "VENDAS_LOJA_2_erp_20000101_000000.sql", "VENDAS_LOJA_erp_antigo.sql"};
  struct {
    int Manter, Execucoes;
    std::vector<int> Restam;  // the runs (1-based) whose copies remain
  } casos[] = {{1, 3, {3}}, {3, 4, {2, 3, 4}}, {-1, 3, {1, 2, 3}}, {0, 2, {1, 2}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Manter);
    TPastaTemporaria pasta;
    TExecucao e = Execucao();
    e.Destino = pasta / "d";
    e.Historico = pasta / "history.ini";
    e.Manter = c.Manter;
    fs::create_directories(e.Destino);
    // These names share the task's prefix but are not its exact copies, and "antigo" is no stamp.
    // Rotation must leave every one of them.
    for (const auto& a : alheios) GravarBytes(e.Destino + "/" + a, "x");
    std::vector<std::string> esperado = alheios;
    for (int i = 1; i <= c.Execucoes; ++i) {
      // Day 10 + i makes each run's stamp later than the one before, so "newest" follows run
      // order.
      e.Momento = CriarDataHora(2018, 8, 10 + i, 23, 30, 5);
      ASSERT_EQ(Executar(e), "");
      for (int r : c.Restam)
        if (r == i)
          esperado.push_back("VENDAS_LOJA_erp_201808" + std::to_string(10 + i) + "_233005.sql");
    }
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(Entradas(e.Destino), esperado);
  }
}

// The off-site copy of a dump goes after the local one is placed, verified
// and recorded: the remote side keeps the same count of the task's copies;
// an upload that fails fails the run but leaves the local copy recorded.
TEST_F(Entrega, CopiaExternaDepoisDaCopiaLocalRegistrada) {
  TServidorSftp servidor;
  TExecucao e = Execucao();
  e.Compactar = true;
  e.Manter = 1;
  e.Remoto = servidor.Destino("fora");
  // Two attempts 10 ms apart keep the failing upload below short.
  e.OpcoesRemoto.Tentativas = 2;
  e.OpcoesRemoto.Espera = std::chrono::milliseconds(10);
  const auto nome = [](int ADia) {
    return "VENDAS_LOJA_erp_201808" + std::to_string(ADia) + "_233005.zip";
  };
  const auto historico = [&](int AEntrada, const char* AChave) {
    return TIniFile(e.Historico)
        .ReadString(e.Identificador + "\\" + std::to_string(AEntrada), AChave, "");
  };
  for (int dia : {14, 15}) {
    e.Momento = CriarDataHora(2018, 8, dia, 23, 30, 5);
    ASSERT_EQ(Executar(e), "");
  }
  // The remote side applies the same keep 1: after days 14 and 15 only day 15 is there, and it
  // matches the local bytes.
  EXPECT_EQ(servidor.Arquivos("fora"), std::vector<std::string>{nome(15)});
  EXPECT_EQ(servidor.Conteudo("fora", nome(15)), LerBytes(e.Destino + "/" + nome(15)));
  // The client writes the folder without repeated slashes.
  EXPECT_EQ(historico(1, "destino_remoto"),
            "sftp://127.0.0.1:" + std::to_string(servidor.Porta()) +
                fs::path(servidor.Raiz() + "fora/" + nome(15)).lexically_normal().string());

  // With the server stopped the upload fails. The local copy for day 16 is still placed, rotated
  // and recorded, and its remote field stays empty.
  servidor.Parar();
  e.Momento = CriarDataHora(2018, 8, 16, 23, 30, 5);
  const std::string erro = Executar(e);
  EXPECT_TRUE(erro.starts_with("Falha na cópia externa (a cópia local foi mantida): ")) << erro;
  EXPECT_EQ(Entradas(e.Destino), std::vector<std::string>{nome(16)});
  EXPECT_EQ(historico(2, "destino"), e.Destino + "/" + nome(16));
  EXPECT_EQ(historico(2, "destino_remoto"), "");
}

// Worked cases: a copy counts as the task's only under the fixed name, or as name_database_
// followed by 8 digits, "_", 6 digits and the extension. A wrong extension, a longer task name,
// misplaced or non-digit stamps, or another database are all rejected.
TEST(RodarCopias, SoNomesExatosDaTarefa) {
  struct {
    const char* Nome;
    bool DaTarefa;
  } casos[] = {{"VENDAS_LOJA.zip", true},
               {"VENDAS_LOJA_erp_20180814_233005.zip", true},
               {"VENDAS_LOJA_erp_20180814_233005.sql", false},
               {"VENDAS_LOJA_2.zip", false},
               {"VENDAS_LOJA_2_erp_20180814_233005.zip", false},
               {"VENDAS_LOJA_erp_2018081_2330055.zip", false},
               {"VENDAS_LOJA_erp_20180814_23300x.zip", false},
               {"VENDAS_LOJA_outro_20180814_233005.zip", false}};
  for (const auto& c : casos)
    EXPECT_EQ(CopiaDaTarefa(c.Nome, "VENDAS_LOJA", "erp", ".zip"), c.DaTarefa) << c.Nome;
}

// Two tasks dump the same database at the same moment from separate threads, each with its own
// identifier. Their copies differ only by task name and extension.
TEST_F(Entrega, DuasTarefasAoMesmoTempo) {
  // A file of a third task's work folder: no starting job may delete it.
  fs::create_directories(PastaTrabalho("{OUTRA}"));
  GravarBytes(PastaTrabalho("{OUTRA}") + "em_uso.sql", "dados");
  TExecucao a = Execucao("loja"), b = Execucao("loja");
  a.Identificador = "{A}";
  a.NomeBackup = "Tarefa A";
  b.Identificador = "{B}";
  b.NomeBackup = "Tarefa B";
  b.Compactar = true;
  std::string erroA = "?", erroB = "?";
  std::thread ta([&] { erroA = Executar(a); });
  std::thread tb([&] { erroB = Executar(b); });
  ta.join();
  tb.join();
  EXPECT_EQ(erroA, "");
  EXPECT_EQ(erroB, "");
  auto copias = Entradas(a.Destino);
  EXPECT_EQ(copias, (std::vector<std::string>{"Tarefa_A_loja_20180814_233005.sql",
                                              "Tarefa_B_loja_20180814_233005.zip"}));
  // Given the expectation above, the first entry is task A's unpacked dump, which must start with
  // the fixed header line.
  auto linhas = Linhas(a.Destino + "/" + copias[0]);
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.front(), "-- MySQL Administrator dump 1.4");
  EXPECT_EQ(LerBytes(PastaTrabalho("{OUTRA}") + "em_uso.sql"), "dados");
  std::string historico = LerBytes(a.Historico);
  EXPECT_NE(historico.find("[{A}\\0]"), std::string::npos);
  EXPECT_NE(historico.find("[{B}\\0]"), std::string::npos);
}

TEST_F(Entrega, DumpEmOutroSistemaDeArquivosSoODonoLe) {
  // Mounting a file system, adding a user and running a command as that user all need root, so
  // without it the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a second file system and a second user need root";
  const std::string montagem = FPasta / "outro";
  const std::string usuario = "vmdump" + std::to_string(::getpid());
  // Undone however the test ends.
  struct TDesfazer {
    const std::string &Montagem, &Usuario;
    // Runs however the test leaves, even after a failed ASSERT. MNT_DETACH unmounts even while
    // something still holds the mount.
    ~TDesfazer() {
      ExecutarPrograma({"userdel", Usuario});
      ::umount2(Montagem.c_str(), MNT_DETACH);
    }
  } desfazer{montagem, usuario};
  fs::create_directories(montagem);
  // A 16 MiB tmpfs places the destination on a file system other than the work folder's.
  ASSERT_EQ(::mount("tmpfs", montagem.c_str(), "tmpfs", 0, "size=16m"), 0);
  ASSERT_EQ(ExecutarPrograma({"useradd", "-M", "-N", "-s", "/usr/sbin/nologin", usuario}).Codigo,
            0);
  for (bool compactar : {false, true}) {
    SCOPED_TRACE(compactar);
    TExecucao e = Execucao("loja");
    e.Destino = montagem + "/d/" + (compactar ? "z" : "s");
    e.Compactar = compactar;
    ASSERT_EQ(Executar(e), "");
    const std::string copia =
        e.Destino + "/VENDAS_LOJA_loja_20180814_233005" + (compactar ? ".zip" : ".sql");
    struct stat info {};
    ASSERT_EQ(::stat(copia.c_str(), &info), 0);
    // The copy is readable by its owner alone, and the folder the job created is 0700.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(e.Destino.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "a folder the job made";
    // Opened up by hand: the file's own mode keeps the other user out.
    ::chmod(FPasta.Caminho().c_str(), 0755);
    ::chmod(montagem.c_str(), 0755);
    ::chmod((montagem + "/d").c_str(), 0755);
    ::chmod(e.Destino.c_str(), 0755);
    // Reading a single byte as the new user must fail.
    EXPECT_NE(ExecutarPrograma({"runuser", "-u", usuario, "--", "head", "-c1", copia}).Codigo, 0);
  }
}

TEST_F(Entrega, SobrasDeUmaExecucaoMortaEPastaDeTrabalhoOcupada) {
  // A killed run leaves a hidden partial copy in the destination; another
  // task's partial and a stranger's file there stay. The folder of the work
  // folders is taken by a file another user put there.
  TExecucao e = Execucao();
  fs::create_directories(e.Destino);
  const std::vector<std::string> alheios = {".VENDAS_LOJA_2_erp_20180101_000000.sql.parcial",
                                            ".anotacoes.parcial"};
  for (const auto& a : alheios) GravarBytes(e.Destino + "/" + a, "x");
  // This task's own leftover partial from a killed run is absent from the expected list, so the
  // run must remove it.
  GravarBytes(e.Destino + "/.VENDAS_LOJA_erp_20180101_000000.sql.parcial", "metade");
  // Dropping the last two characters of the work folder for an empty identifier gives the folder
  // that holds all work folders. It is then replaced by a plain file.
  const std::string trabalhos = PastaTrabalho("").substr(0, PastaTrabalho("").size() - 2);
  fs::remove_all(trabalhos);
  GravarBytes(trabalhos, "ocupado");
  ASSERT_EQ(Executar(e), "");
  std::vector<std::string> esperado = alheios;
  esperado.push_back("VENDAS_LOJA_erp_20180814_233005.sql");
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(Entradas(e.Destino), esperado);
  // The run must succeed without the usual work folder and leave the other user's file untouched.
  EXPECT_EQ(LerBytes(trabalhos), "ocupado");
  // Removing the file lets later tests create work folders again.
  fs::remove(trabalhos);
}

}  // namespace
}  // namespace velmarith::testes
