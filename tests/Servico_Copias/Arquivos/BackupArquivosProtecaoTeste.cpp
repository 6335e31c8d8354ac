// What the file backup job places is its owner's alone and survives what an
// attacker or bad luck does: another local user, links in a source, a
// squatted staging folder, a full disk, a destination inside its source, a
// job killed half-way. Users and mounts are made only when running as root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ReceptorSyslog.h"
#include "Arquivos/BackupArquivos.h"
#include "BancoDados/untBackupDataBase.h"
#include "Plataforma/Arquivos.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::LerBytes;
using testes::ListarNomesZip;
using testes::TPastaTemporaria;

bool Root() { return ::geteuid() == 0; }

mode_t Modo(const std::string& ACaminho) {
  struct stat info {};
  ::lstat(ACaminho.c_str(), &info);
  return info.st_mode & 07777;
}

std::string Aleatorio(size_t ATamanho) {
  std::mt19937 gerador(7);
  std::string s(ATamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador());
  return s;
}

// A local account of the test's own, removed with the object.
class TUsuarioTeste {
 public:
  TUsuarioTeste() : FNome("vmteste" + std::to_string(::getpid())) {
    FCriado =
        ExecutarPrograma({"useradd", "-M", "-N", "-s", "/usr/sbin/nologin", FNome}).Codigo == 0;
  }
  ~TUsuarioTeste() {
    if (FCriado) ExecutarPrograma({"userdel", FNome});
  }
  bool Criado() const { return FCriado; }
  // Runs a program as this user; its exit code.
  int Executar(const std::vector<std::string>& AArgumentos) const {
    std::vector<std::string> a{"runuser", "-u", FNome, "--"};
    a.insert(a.end(), AArgumentos.begin(), AArgumentos.end());
    return ExecutarPrograma(a).Codigo;
  }

 private:
  std::string FNome;
  bool FCriado = false;
};

// A small file system of the test's own (a tmpfs), unmounted with the object.
class TMontagem {
 public:
  TMontagem(const std::string& APasta, const std::string& ATamanho) : FPasta(APasta) {
    fs::create_directories(APasta);
    FMontada = ::mount("tmpfs", APasta.c_str(), "tmpfs", 0, ("size=" + ATamanho).c_str()) == 0;
  }
  ~TMontagem() {
    if (FMontada) ::umount2(FPasta.c_str(), MNT_DETACH);
  }
  bool Montada() const { return FMontada; }

 private:
  std::string FPasta;
  bool FMontada = false;
};

struct TModo {
  const char* Nome;
  bool Compactar, MarcaTempo;
};
const TModo MODOS[] = {{"ZIP com marca de tempo", true, true},
                       {"ZIP sem marca de tempo", true, false},
                       {"pasta com marca de tempo", false, true},
                       {"pasta sem marca de tempo", false, false}};

class ProtecaoBackups : public ::testing::Test {
 protected:
  TPastaTemporaria P;
  testes::TReceptorSyslog Receptor;
  TRelogioFixo Relogio{CriarDataHora(2024, 3, 10, 14, 30, 5)};
  std::string TmpAnterior;
  bool TinhaTmp = false;

  void SetUp() override {
    fs::create_directories(P / "origem/Dados/sub");
    GravarBytes(P / "origem/Dados/a.txt", "a");
    GravarBytes(P / "origem/Dados/sub/b.txt", "b");
    GravarBytes(P / "segredo.txt", "segredo");
    ::chmod((P / "segredo.txt").c_str(), 0600);
    fs::create_directories(P / "tmp");
    if (const char* t = std::getenv("TMPDIR")) TinhaTmp = true, TmpAnterior = t;
    ::setenv("TMPDIR", (P / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (TinhaTmp)
      ::setenv("TMPDIR", TmpAnterior.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  bool Executar(const std::string& AOrigens, const std::string& ADestino, const TModo& AModo,
                int AManter = 0, const std::string& ASenha = "") {
    return ExecutarBackupArquivos("{ID}", "TAREFA", AOrigens, ADestino, AModo.Compactar, ASenha,
                                  AManter, "", "", AModo.MarcaTempo, Relogio, P / "history.ini");
  }

  // The copy a mode places in ADestino.
  std::string Alvo(const std::string& ADestino, const TModo& AModo) {
    std::string nome =
        AModo.MarcaTempo ? "TAREFA_" + FormatarMarcaTempo(Relogio.Agora()) : "TAREFA";
    return ADestino + "/" + nome + (AModo.Compactar ? ".zip" : "");
  }

  std::vector<testes::TEventoRecebido> Eventos() {
    return Receptor.ReceberTodos(std::chrono::milliseconds(50));
  }

  // Every path below APasta, relative, links not followed.
  static std::set<std::string> Arvore(const std::string& APasta) {
    std::set<std::string> nomes;
    for (auto it = fs::recursive_directory_iterator(APasta);
         it != fs::recursive_directory_iterator(); ++it)
      nomes.insert(it->path().lexically_relative(APasta).string());
    return nomes;
  }
};

TEST_F(ProtecaoBackups, SoODonoLeOQueOServicoColoca) {
  TUsuarioTeste usuario;
  if (Root()) {
    ASSERT_TRUE(usuario.Criado());
  }
  // Everything on the way is open to others: only the modes the job sets
  // keep the other user out. The destination's parent exists already; the
  // two levels below it are the job's.
  ::chmod(P.Caminho().c_str(), 0755);
  fs::create_directories(P / "destino");
  ::chmod((P / "destino").c_str(), 0755);
  GravarBytes(P / "origem/Dados/publico.txt", "publico");
  ::chmod((P / "origem/Dados/publico.txt").c_str(), 0644);
  for (const auto& m : MODOS) {
    SCOPED_TRACE(m.Nome);
    fs::remove_all(P / "destino/novo");
    const std::string destino = P / "destino/novo/copias";
    ASSERT_TRUE(Executar(P / "origem/Dados", destino, m, 0, "s"));
    EXPECT_EQ(Modo(P / "destino/novo"), 0700u);
    EXPECT_EQ(Modo(destino), 0700u);
    const std::string alvo = Alvo(destino, m);
    EXPECT_EQ(Modo(alvo), m.Compactar ? 0600u : 0700u);
    if (!Root()) continue;
    // Read through the destination folder opened up by hand, so the copy's
    // own mode is what is tried.
    ::chmod((P / "destino/novo").c_str(), 0755);
    ::chmod(destino.c_str(), 0755);
    if (m.Compactar) {
      EXPECT_NE(usuario.Executar({"unzip", "-p", "-P", "s", alvo}), 0);
      EXPECT_NE(usuario.Executar({"cat", alvo}), 0);
    } else {
      EXPECT_NE(usuario.Executar({"cat", alvo + "/Dados/publico.txt"}), 0);
      EXPECT_NE(usuario.Executar({"ls", alvo}), 0);
    }
    EXPECT_EQ(usuario.Executar({"cat", P / "origem/Dados/publico.txt"}), 0) << "the user can read";
  }
  if (!Root()) GTEST_SKIP() << "a second local user needs root; modes were checked";
}

TEST_F(ProtecaoBackups, ArquivoZipColocadoEmOutroSistemaDeArquivosSoDoDono) {
  if (!Root()) GTEST_SKIP() << "mounting a second file system needs root";
  TMontagem montagem(P / "outro", "4m");
  ASSERT_TRUE(montagem.Montada());
  const TModo zip{"ZIP", true, false};
  ASSERT_TRUE(Executar(P / "origem/Dados", P / "outro/copias", zip));
  EXPECT_EQ(Modo(P / "outro/copias/TAREFA.zip"), 0600u);
}

TEST_F(ProtecaoBackups, LinksVoltamComoLinksENuncaSaoSeguidos) {
  // Inside the tree: links to a root-only file outside it, to a folder
  // outside it, within the tree, and a broken one. The source named as a
  // link is followed: the administrator named it.
  fs::create_directories(P / "fora");
  GravarBytes(P / "fora/x.txt", "x");
  const std::map<std::string, std::string> links = {
      {"Dados/segredo", P / "segredo.txt"}, {"Dados/relativo", "../../segredo.txt"},
      {"Dados/pasta_fora", P / "fora"},     {"Dados/sub/irmao", "../a.txt"},
      {"Dados/quebrado", "nao/existe"},
  };
  for (const auto& [nome, alvo] : links) fs::create_symlink(alvo, P / ("origem/" + nome));
  fs::create_directory_symlink(P / "origem/Dados", P / "atalho");
  for (const auto& m : MODOS) {
    for (const char* senha : {"", "s"}) {
      if (!m.Compactar && *senha) continue;
      SCOPED_TRACE(std::string(m.Nome) + " senha: " + senha);
      const std::string destino = P / "d";
      fs::remove_all(destino);
      ASSERT_TRUE(Executar((P / "origem/Dados") + "|" + (P / "atalho"), destino, m, 0, senha));
      std::vector<std::pair<std::string, std::string>> copias;  // reader, folder
      if (m.Compactar) {
        ASSERT_EQ(testes::ExtrairComUnzip(Alvo(destino, m), senha, P / "u").Codigo, 0);
        copias.push_back({"unzip", P / "u"});
        testes::ExtrairCom7z(Alvo(destino, m), senha, P / "7");  // refuses links out of the tree
        copias.push_back({"7z", P / "7"});
      } else {
        copias.push_back({"cópia", Alvo(destino, m)});
      }
      for (const auto& [leitor, pasta] : copias) {
        SCOPED_TRACE(leitor);
        for (const auto& [nome, alvo] : links) {
          const std::string caminho = pasta + "/" + nome;
          if (leitor == "7z" && nome != "Dados/quebrado") {
            // 7-Zip will not make a link that climbs out of its folder; it
            // must still not hold what the link pointed to.
            EXPECT_NE(LerBytes(caminho), "segredo") << nome;
            continue;
          }
          ASSERT_TRUE(fs::is_symlink(fs::symlink_status(caminho))) << nome;
          EXPECT_EQ(fs::read_symlink(caminho).string(), alvo) << nome;
        }
        // The named link came in as the folder it points to.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(pasta + "/atalho")));
        EXPECT_EQ(LerBytes(pasta + "/atalho/sub/b.txt"), "b");
      }
      fs::remove_all(P / "u");
      fs::remove_all(P / "7");
    }
  }
}

TEST_F(ProtecaoBackups, PastaDePreparoOcupadaNaoEhUsada) {
  const std::string ocupada = P / "tmp/Velmarith";
  struct TCaso {
    const char* Nome;
    std::function<bool()> Ocupar;  // false: cannot be set up here
  } casos[] = {
      {"um arquivo com o nome",
       [&] {
         GravarBytes(ocupada, "x");
         return true;
       }},
      {"pasta que todos podem gravar",
       [&] {
         fs::create_directory(ocupada);
         ::chmod(ocupada.c_str(), 0777);
         return true;
       }},
      {"link para outra pasta",
       [&] {
         fs::create_directories(P / "alheia");
         fs::create_directory_symlink(P / "alheia", ocupada);
         return true;
       }},
      {"pasta de outro usuário",
       [&] {
         fs::create_directory(ocupada);
         ::chmod(ocupada.c_str(), 0755);
         return Root() && ::chown(ocupada.c_str(), 65534, 65534) == 0;
       }},
  };
  const TModo zip{"ZIP", true, false};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    fs::remove_all(ocupada);
    fs::remove_all(P / "alheia");
    fs::remove_all(P / "d");
    if (!c.Ocupar()) continue;
    const auto antes = Arvore(P / "tmp");
    ASSERT_TRUE(Executar(P / "origem/Dados", P / "d", zip));
    EXPECT_EQ(ListarNomesZip(P / "d/TAREFA.zip").size(), 5u);  // with the manifest
    EXPECT_EQ(Arvore(P / "tmp"), antes) << "nothing placed in or left beside the squatted name";
    if (fs::exists(P / "alheia")) {
      EXPECT_TRUE(fs::is_empty(P / "alheia"));
    }
    const auto eventos = Eventos();
    ASSERT_EQ(eventos.size(), 2u);
    EXPECT_EQ(eventos[0].Tipo, 2);
    EXPECT_TRUE(eventos[0].Mensagem.starts_with(
        "A pasta temporária " + ocupada +
        " não é privada deste serviço; usada em seu lugar: " + ocupada + "."))
        << eventos[0].Mensagem;
    EXPECT_EQ(eventos[1].Tipo, 4);
  }
}

TEST_F(ProtecaoBackups, DiscoCheioDizOMotivoEGuardaACopiaAnterior) {
  if (!Root()) GTEST_SKIP() << "mounting a small file system needs root";
  TMontagem montagem(P / "cheio", "1m");
  ASSERT_TRUE(montagem.Montada());
  const std::string arquivo = P / "origem/unico.bin";
  struct TCaso {
    TModo Modo;
    std::string Anterior;  // what the first run copies; empty: no first run
  } casos[] = {{{"pasta sem marca de tempo", false, false}, Aleatorio(600 * 1024)},
               {{"ZIP sem marca de tempo", true, false}, Aleatorio(600 * 1024)},
               {{"pasta com marca de tempo", false, true}, ""},
               {{"ZIP com marca de tempo", true, true}, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Modo.Nome);
    for (const auto& e : fs::directory_iterator(P / "cheio")) fs::remove_all(e.path());
    const std::string destino = P / "cheio/copias";
    if (!c.Anterior.empty()) {
      GravarBytes(arquivo, c.Anterior);
      ASSERT_TRUE(Executar(arquivo, destino, c.Modo));
      Eventos();
    }
    const auto antes = Arvore(destino.substr(0, destino.rfind('/')));
    GravarBytes(arquivo, Aleatorio(1200 * 1024));
    EXPECT_FALSE(Executar(arquivo, destino, c.Modo));
    const auto eventos = Eventos();
    ASSERT_EQ(eventos.size(), 1u);
    // The reason and the file it concerns, in the destination.
    EXPECT_EQ(eventos[0].Mensagem.rfind("No space left on device: " + destino + "/", 0), 0u)
        << eventos[0].Mensagem;
    // Nothing of the failed run stays in the staging folder: not the
    // archive built there before it was copied to the full volume.
    EXPECT_TRUE(!fs::exists(P / "tmp/Velmarith") || fs::is_empty(P / "tmp/Velmarith"));
    if (!c.Anterior.empty()) {
      EXPECT_EQ(Arvore(P / "cheio"), antes) << "no partial file left";
      if (c.Modo.Compactar) {
        ASSERT_EQ(testes::ExtrairComUnzip(destino + "/TAREFA.zip", "", P / "x").Codigo, 0);
        EXPECT_EQ(LerBytes(P / "x/unico.bin"), c.Anterior);
      } else {
        EXPECT_EQ(LerBytes(destino + "/TAREFA/unico.bin"), c.Anterior);
      }
    }
  }
  // The archive being built fills the temporary folder.
  for (const auto& e : fs::directory_iterator(P / "cheio")) fs::remove_all(e.path());
  ::setenv("TMPDIR", (P / "cheio").c_str(), 1);
  EXPECT_FALSE(Executar(arquivo, P / "d", {"ZIP", true, false}));
  const auto eventos = Eventos();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_NE(eventos[0].Mensagem.find("No space left on device: " + P / "cheio/Velmarith/"),
            std::string::npos)
      << eventos[0].Mensagem;
  EXPECT_EQ(Arvore(P / "cheio"), std::set<std::string>{"Velmarith"});
}

TEST_F(ProtecaoBackups, DestinoDentroDaOrigemNaoEntraNaCopia) {
  // The staging folder lies inside the source too.
  ::setenv("TMPDIR", (P / "origem/tmp").c_str(), 1);
  fs::create_directories(P / "origem/tmp");
  const std::set<std::string> esperado = {"Dados", "Dados/a.txt", "Dados/sub", "Dados/sub/b.txt",
                                          "tmp"};
  for (const auto& m : MODOS) {
    SCOPED_TRACE(m.Nome);
    const std::string destino = P / "origem/copias";
    fs::remove_all(destino);
    for (int dia = 1; dia <= 4; ++dia) {
      Relogio.Definir(CriarDataHora(2024, 1, dia, 10, 0, 0));
      ASSERT_TRUE(Executar(P / "origem", destino, m));
      Eventos();
    }
    EXPECT_EQ(fs::directory_iterator(destino) == fs::directory_iterator(), false);
    size_t copias = 0;
    for (const auto& e : fs::directory_iterator(destino)) {
      ++copias;
      std::set<std::string> conteudo;
      if (m.Compactar) {
        for (auto nome : ListarNomesZip(e.path())) {
          if (nome.back() == '/') nome.pop_back();
          if (nome != "origem" && nome != ".velmarith-manifesto")
            conteudo.insert(nome.substr(std::string("origem/").size()));
        }
      } else {
        conteudo = Arvore(e.path() / "origem");
      }
      EXPECT_EQ(conteudo, esperado) << e.path();
    }
    EXPECT_EQ(copias, m.MarcaTempo ? 4u : 1u);
  }
}

TEST_F(ProtecaoBackups, FifoOuDispositivoComoOrigemDizemOQueSao) {
  ASSERT_EQ(::mkfifo((P / "fifo").c_str(), 0600), 0);
  for (const std::string& origem : {P / "fifo", std::string("/dev/null")}) {
    for (const auto& m : {MODOS[1], MODOS[3]}) {
      SCOPED_TRACE(origem + " " + m.Nome);
      EXPECT_FALSE(Executar(origem, P / "d", m));
      const auto eventos = Eventos();
      ASSERT_EQ(eventos.size(), 1u);
      EXPECT_EQ(eventos[0].Mensagem, "FileManager.Copy, Not a regular file:" + origem);
      // Which task failed travels with the event.
      EXPECT_EQ(eventos[0].Dados, "[tarefa@32473 secao=\"{ID}\" nome=\"TAREFA\"]");
    }
  }
}

// Runs the job in a child process and kills it (SIGKILL) once APronto sees
// the stage reached; false when the job ended first.
bool MatarNoEstagio(const std::function<void()>& AJob, const std::function<bool()>& APronto) {
  const pid_t filho = ::fork();
  if (filho == 0) {
    AJob();
    ::_exit(0);
  }
  bool pego = false;
  for (int i = 0; i < 20000 && !pego; ++i) {
    pego = APronto();
    if (!pego) {
      int estado = 0;
      if (::waitpid(filho, &estado, WNOHANG) == filho) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ::kill(filho, SIGKILL);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  return pego;
}

bool Existe(const std::string& APasta, const std::function<bool(const std::string&)>& ANome) {
  std::error_code erro;
  for (fs::directory_iterator it(APasta, erro), fim; !erro && it != fim; it.increment(erro))
    if (ANome(it->path().filename().string())) return true;
  return false;
}

TEST_F(ProtecaoBackups, MortoNoMeioOProximoNaoDeixaSobras) {
  // Big enough that each stage lasts long enough to be caught.
  GravarBytes(P / "origem/Dados/grande.bin", Aleatorio(48 << 20));
  std::unique_ptr<TMontagem> montagem;
  if (Root()) {
    montagem = std::make_unique<TMontagem>(P / "outro", "200m");
    ASSERT_TRUE(montagem->Montada());
  }
  const std::string mesmo = P / "d", outro = P / "outro/d";
  struct TCaso {
    const char* Estagio;
    std::string Destino;
    std::function<bool()> Pronto;
  } casos[] = {
      {"libzip gravando na pasta de preparo", mesmo,
       [&] {
         return Existe(P / "tmp/Velmarith", [](const std::string& n) {
           return n.starts_with("TAREFA_") && n.find(".zip.") != std::string::npos;
         });
       }},
      {"cópia para outro sistema de arquivos", outro,
       [&] {
         return Existe(outro,
                       [](const std::string& n) { return n.ends_with(".velmarith-parcial"); });
       }},
  };
  const TModo zip{"ZIP", true, true};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Estagio);
    if (c.Destino == outro && !montagem) continue;
    Relogio.Definir(CriarDataHora(2024, 1, 1, 10, 0, 0));
    ASSERT_TRUE(MatarNoEstagio([&] { Executar(P / "origem/Dados", c.Destino, zip); }, c.Pronto));
    Relogio.Definir(CriarDataHora(2024, 1, 2, 10, 0, 0));
    ASSERT_TRUE(Executar(P / "origem/Dados", c.Destino, zip));
    Eventos();
    EXPECT_EQ(Arvore(P / "tmp"), std::set<std::string>{"Velmarith"});
    EXPECT_EQ(Arvore(c.Destino), std::set<std::string>{"TAREFA_20240102_100000.zip"});
  }
  if (!montagem) GTEST_SKIP() << "the copy to a second file system needs root to mount one";
}

TEST_F(ProtecaoBackups, PastasDeTrabalhoDeixadasSomemNoInicio) {
  // Work folders of tasks gone from the task list, or of a killed run, hold
  // whole dumps; a folder a running job holds stays.
  const std::string trabalhos = P / "tmp/backup_mysql_database/";
  fs::create_directories(trabalhos + "{ANTIGA}/sub");
  GravarBytes(trabalhos + "{ANTIGA}/dump.sql", "dados");
  fs::create_directories(trabalhos + "{RODANDO}");
  GravarBytes(trabalhos + "{RODANDO}/dump.sql", "dados");
  GravarBytes(P / "tmp/outro.txt", "x");
  {
    plataforma::TBloqueioArquivo trava(trabalhos + "{RODANDO}/dump.sql", true);
    LimparPastasTrabalho();
  }
  EXPECT_EQ(Arvore(P / "tmp"),
            (std::set<std::string>{"backup_mysql_database", "backup_mysql_database/{RODANDO}",
                                   "backup_mysql_database/{RODANDO}/dump.sql", "outro.txt"}));
  // A name that is not the service's own folder is never emptied.
  fs::remove_all(trabalhos);
  fs::create_directories(P / "alheia/{X}");
  fs::create_directory_symlink(P / "alheia", P / "tmp/backup_mysql_database");
  LimparPastasTrabalho();
  EXPECT_TRUE(fs::exists(P / "alheia/{X}"));
  EXPECT_EQ(Arvore(P / "tmp"), (std::set<std::string>{"backup_mysql_database", "outro.txt"}));
}

}  // namespace
}  // namespace velmarith
