// Restoring a task's point in time: a chain of a full copy, increments and
// a differential, made over several runs with files added, changed,
// renamed and deleted; every point restored and compared with the tree as
// it was at that run. The command line picks points by moment, lists them
// and verifies them; forged manifests are refused with nothing written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Arquivos/BackupArquivos.h"
#include "Comum/ManifestoCopia.h"
#include "Estado/Andamento.h"
#include "GeradorCadeia.h"
#include "Plataforma/Erros.h"
#include "Restauracao/CadeiaRestauracao.h"
#include "Restauracao/PontosRestauracao.h"
#include "Restauracao/RestauracaoPasta.h"
#include "Zip/EscritorZip.h"
#include "Zip/LeitorZip.h"

namespace velmarith::testes {
namespace {

namespace fs = std::filesystem;
using T = TTipoExecucao;

// Relative path -> kind, mode, modification time (ns) and contents (a
// link's target), as lstat and the bytes give them.
std::map<std::string, std::string> Estado(const fs::path& APasta) {
  std::map<std::string, std::string> estado;
  for (const auto& e : fs::recursive_directory_iterator(APasta)) {
    struct stat s {};
    EXPECT_EQ(::lstat(e.path().c_str(), &s), 0);
    const std::string nome = e.path().lexically_relative(APasta).string();
    if (S_ISLNK(s.st_mode)) {
      estado[nome] = "link " + fs::read_symlink(e.path()).string();
      continue;
    }
    char modo[16];
    std::snprintf(modo, sizeof modo, "%04o", s.st_mode & 07777);
    const std::string hora =
        std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec);
    estado[nome] = (S_ISDIR(s.st_mode) ? "pasta " : "arquivo ") + std::string(modo) + " " + hora +
                   (S_ISDIR(s.st_mode) ? ""
                                       : " " + LerBytes(e.path().string()).substr(0, 64) + " (" +
                                             std::to_string(s.st_size) + " bytes)");
  }
  return estado;
}

// Gives APath a modification time of its own, nanoseconds included.
void Hora(const fs::path& ACaminho, int64_t ASegundos, long ANanos) {
  const timespec tempos[2] = {{0, UTIME_OMIT}, {ASegundos, ANanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ACaminho.c_str(), tempos, AT_SYMLINK_NOFOLLOW), 0) << ACaminho;
}

struct TExecucao {
  T Tipo;
  const char* Marca;
  std::function<void(const fs::path&)> Mudar;  // what changes in the sources before it
};

// Six runs: a full, increments (one with nothing changed), a differential
// and an increment after it.
std::vector<TExecucao> Execucoes() {
  return {
      {T::Completa, "20261201_010000",
       [](const fs::path& o) {
         fs::create_directories(o / "sub/fundo");
         fs::create_directories(o / "vazia");
         GravarBytes(o / "a.txt", "alfa");
         GravarBytes(o / "fixo.txt", "nunca muda");
         GravarBytes(o / "sub/b.txt", "beta");
         GravarBytes(o / "sub/fundo/c.bin", BytesAleatorios(300 << 10));
         GravarBytes(o / "exec.sh", "#!/bin/sh\n");
         GravarBytes(o / "privado", "segredo");
         fs::create_symlink("a.txt", o / "l");
         fs::create_symlink("../exec.sh", o / "sub/ln");
         ::chmod((o / "exec.sh").c_str(), 0755);
         ::chmod((o / "privado").c_str(), 0600);
         ::chmod((o / "vazia").c_str(), 0750);
         Hora(o / "a.txt", 1'700'000'000, 123'456'789);
         Hora(o / "sub/fundo", 1'600'000'000, 5);
       }},
      {T::Incremental, "20261201_020000",
       [](const fs::path& o) {
         GravarBytes(o / "a.txt", "alfa mudado");
         GravarBytes(o / "novo.txt", "novo");
         ::chmod((o / "exec.sh").c_str(), 0700);
       }},
      {T::Incremental, "20261201_030000",
       [](const fs::path& o) {
         fs::rename(o / "sub/b.txt", o / "sub/b2.txt");
         fs::remove(o / "sub/fundo/c.bin");
         fs::create_directories(o / "nova");
         GravarBytes(o / "nova/d.txt", "delta");
         fs::remove(o / "l");
         fs::create_symlink("novo.txt", o / "l");
       }},
      {T::Incremental, "20261201_040000", [](const fs::path&) {}},
      {T::Diferencial, "20261201_050000",
       [](const fs::path& o) {
         fs::remove(o / "novo.txt");
         GravarBytes(o / "privado", "outro segredo");
         fs::remove(o / "vazia");
       }},
      {T::Incremental, "20261201_060000",
       [](const fs::path& o) {
         fs::create_directories(o / "vazia");
         ::chmod((o / "vazia").c_str(), 0700);
         Hora(o / "a.txt", 1'500'000'000, 999'999'999);  // only the time goes back
       }},
  };
}

class CadeiaRestauracao : public ::testing::Test {
 protected:
  // Runs the chain into copias/, a picture of the sources (cp -a) after
  // each run into fotos/<n>; returns the copies made.
  std::vector<fs::path> Cadeia(bool APastas, const TSenhaZip& ASenha) {
    fs::create_directories(FPasta / "origem");
    TGeradorCadeia gerador(FPasta / "origem", FPasta / "copias", "T", APastas, ASenha);
    std::vector<fs::path> copias;
    for (const auto& e : Execucoes()) {
      e.Mudar(FPasta / "origem");
      copias.push_back(gerador.Executar(e.Tipo, e.Marca));
      const std::string foto = FPasta / ("fotos/" + std::to_string(copias.size() - 1));
      fs::create_directories(FPasta / "fotos");
      EXPECT_EQ(ExecutarPrograma({"cp", "-a", FPasta / "origem", foto}).Codigo, 0);
    }
    return copias;
  }

  std::string Foto(size_t AIndice) { return FPasta / ("fotos/" + std::to_string(AIndice)); }

  TPastaTemporaria FPasta;
};

TEST_F(CadeiaRestauracao, CadaPontoVoltaComoEraNoMomento) {
  const struct {
    const char* Nome;
    bool Pastas;
    TSenhaZip Senha;
  } casos[] = {{"arquivos", false, {}},
               {"arquivos AES", false, {"senha ç", TCriptografiaZip::Aes256}},
               {"pastas", true, {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    fs::remove_all(FPasta / "origem");
    fs::remove_all(FPasta / "copias");
    fs::remove_all(FPasta / "fotos");
    const auto copias = Cadeia(c.Pastas, c.Senha);
    // The differential holds what changed since the full, not since the
    // run before, and takes the rest from the full alone.
    const auto dif = LerManifestoDaCopia(copias[4], c.Senha.Senha);
    ASSERT_TRUE(dif);
    EXPECT_EQ(CopiasNecessarias(*dif), std::vector<std::string>{copias[0].filename().string()});
    for (size_t i = 0; i < copias.size(); ++i) {
      SCOPED_TRACE(copias[i].filename().string());
      const fs::path destino = FPasta / ("restaurada" + std::to_string(i));
      fs::remove_all(destino);
      const auto r = RestaurarPasta({copias[i], c.Senha.Senha, destino, false});
      EXPECT_EQ(Estado(destino), Estado(Foto(i)));
      EXPECT_EQ(r.Itens, Estado(Foto(i)).size());
    }
  }
}

// The file job's copies in ADestino, folders and the manifest aside
// (relative path, "/" separated).
std::vector<std::string> ArquivosDaCopia(const fs::path& ACopia) {
  std::vector<std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(ACopia))
    if (!e.is_directory() && e.path().filename() != NOME_MANIFESTO)
      r.push_back(e.path().lexically_relative(ACopia).generic_string());
  std::sort(r.begin(), r.end());
  return r;
}

// The same runs made by the file job itself (archives, and time-stamped
// folder copies, incremental and differential as the task asks): every
// point comes back as it was, through the library and the command line
// (the point picked by its moment).
TEST_F(CadeiaRestauracao, CadeiaDoServicoVoltaEmCadaPonto) {
  const struct {
    const char* Nome;
    bool Compactar;
    TSenhaZip Senha;
  } casos[] = {{"arquivos AES", true, {"senha ç", TCriptografiaZip::Aes256}},
               {"pastas", false, {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    for (const char* p : {"origem", "copias", "fotos", "indices"}) fs::remove_all(FPasta / p);
    fs::create_directories(FPasta / "origem");
    fs::create_directories(FPasta / "fotos");
    std::vector<std::string> marcas;
    for (const auto& e : Execucoes()) {
      e.Mudar(FPasta / "origem");
      const std::string m = e.Marca;
      TRelogioFixo relogio(CriarDataHora(std::stoi(m.substr(0, 4)), std::stoi(m.substr(4, 2)),
                                         std::stoi(m.substr(6, 2)), std::stoi(m.substr(9, 2)),
                                         std::stoi(m.substr(11, 2)), std::stoi(m.substr(13, 2))));
      TExecucaoArquivo execucao;
      execucao.Tipo = e.Tipo;
      TAndamento andamento;
      ASSERT_TRUE(ExecutarBackupArquivos(
          "{CADEIA}", "T", FPasta / "origem", FPasta / "copias", c.Compactar, c.Senha, 0, "", "",
          true, relogio, FPasta / "history.ini", {true, {}}, {}, &andamento, execucao))
          << m << ": " << andamento.Erro;
      EXPECT_EQ(andamento.TipoExecucao, EscreverTipoExecucao(e.Tipo)) << m;
      // Files held by an earlier copy count as done.
      EXPECT_EQ(andamento.ArquivosFeitos.load(), andamento.ArquivosTotal.load()) << m;
      marcas.push_back(m);
      const std::string foto = Foto(marcas.size() - 1);
      ASSERT_EQ(ExecutarPrograma({"cp", "-a", FPasta / "origem", foto}).Codigo, 0);
    }
    if (!c.Compactar) {
      // A folder copy of a run holds only what changed (links always):
      // nothing but the links when nothing changed, the full's file that
      // never changes in no later copy.
      EXPECT_EQ(ArquivosDaCopia(FPasta / "copias/T_20261201_040000"),
                (std::vector<std::string>{"origem/l", "origem/sub/ln"}));
      EXPECT_EQ(ArquivosDaCopia(FPasta / "copias/T_20261201_020000"),
                (std::vector<std::string>{"origem/a.txt", "origem/exec.sh", "origem/l",
                                          "origem/novo.txt", "origem/sub/ln"}));
      EXPECT_TRUE(fs::exists(FPasta / "copias/T_20261201_010000/origem/fixo.txt"));
    }
    const auto pontos = PontosDaTarefa(FPasta / "copias", "T", c.Senha.Senha);
    ASSERT_EQ(pontos.size(), marcas.size());
    for (size_t i = 0; i < pontos.size(); ++i) {
      SCOPED_TRACE(pontos[i].Nome);
      EXPECT_EQ(pontos[i].Marca, marcas[i]);
      EXPECT_TRUE(pontos[i].Manifesto && pontos[i].Integro()) << pontos[i].Erro;
      EXPECT_EQ(pontos[i].Tipo, Execucoes()[i].Tipo);
      const fs::path destino = FPasta / ("servico" + std::to_string(i));
      fs::remove_all(destino);
      RestaurarPasta({pontos[i].Caminho, c.Senha.Senha, destino, false});
      // The job names entries below the source folder's own name.
      EXPECT_EQ(Estado(destino / "origem"), Estado(Foto(i)));
      const auto v = VerificarPonto(pontos[i].Caminho, c.Senha.Senha);
      EXPECT_TRUE(v.Falhas.empty()) << v.Falhas.front();
      if (c.Compactar) continue;
      const std::string linha = FPasta / ("linha" + std::to_string(i));
      fs::remove_all(linha);
      const std::string& m = marcas[i];
      const auto r = ExecutarProgramaSeparado(
          {VELMARITH_RESTAURAR_COPIAS, "pasta", FPasta / "copias", "--tarefa=T",
           "--destino=" + linha,
           "--momento=" + m.substr(0, 4) + "-" + m.substr(4, 2) + "-" + m.substr(6, 2) + " " +
               m.substr(9, 2) + ":" + m.substr(11, 2) + ":30"});
      EXPECT_EQ(r.Codigo, 0) << r.Erro;
      EXPECT_EQ(Estado(fs::path(linha) / "origem"), Estado(Foto(i)));
    }
  }
}

// A copy of a restore point restored over the folder it came from: files
// the point lacks stay, the rest is the point's.
TEST_F(CadeiaRestauracao, PontoSobrePastaExistente) {
  const auto copias = Cadeia(false, {});
  fs::create_directories(FPasta / "lugar");
  GravarBytes(FPasta / "lugar/a.txt", "antigo");
  GravarBytes(FPasta / "lugar/fica.txt", "fica");
  RestaurarPasta({copias[2], "", FPasta / "lugar", true});
  auto esperado = Estado(Foto(2));
  const auto obtido = Estado(FPasta / "lugar");
  EXPECT_EQ(obtido.at("a.txt"), esperado.at("a.txt"));
  EXPECT_EQ(LerBytes(FPasta / "lugar/fica.txt"), "fica");
  EXPECT_EQ(obtido.size(), esperado.size() + 1);
}

// The command line: points listed, one picked by moment, a chain verified;
// then a copy it needs is damaged, then gone.
TEST_F(CadeiaRestauracao, LinhaDeComandoListaEscolheEVerifica) {
  const auto copias = Cadeia(false, {});
  const std::string pasta = FPasta / "copias";
  const std::string programa = VELMARITH_RESTAURAR_COPIAS;
  const auto pontos = ExecutarProgramaSeparado({programa, "pontos", pasta, "--tarefa=T"});
  EXPECT_EQ(pontos.Codigo, 0) << pontos.Erro;
  EXPECT_EQ(pontos.Saida,
            "2026-12-01 01:00:00  Completa  T_20261201_010000.zip\n"
            "2026-12-01 02:00:00  Incremental  T_20261201_020000.zip\n"
            "2026-12-01 03:00:00  Incremental  T_20261201_030000.zip\n"
            "2026-12-01 04:00:00  Incremental  T_20261201_040000.zip\n"
            "2026-12-01 05:00:00  Diferencial  T_20261201_050000.zip\n"
            "2026-12-01 06:00:00  Incremental  T_20261201_060000.zip\n");

  const struct {
    const char* Momento;  // null: none given, the newest
    int Indice;           // -1: no point then
  } escolhas[] = {{"--momento=2026-12-01 03:30", 2},
                  {"--momento=2026-12-01 03:00:00", 2},
                  {"--momento=2026-12-01 02:59:59", 1},
                  {"--momento=2026-12-01", 5},
                  {nullptr, 5},
                  {"--momento=2026-12-01 00:59", -1}};
  for (const auto& e : escolhas) {
    SCOPED_TRACE(e.Momento ? e.Momento : "sem momento");
    const std::string destino = FPasta / "restaurada";
    fs::remove_all(destino);
    std::vector<std::string> linha = {programa, "pasta", pasta, "--tarefa=T",
                                      "--destino=" + destino};
    if (e.Momento) linha.push_back(e.Momento);
    const auto r = ExecutarProgramaSeparado(linha);
    if (e.Indice < 0) {
      EXPECT_EQ(r.Codigo, 1);
      EXPECT_NE(r.Erro.find("a mais antiga é de 2026-12-01 01:00:00"), std::string::npos) << r.Erro;
      EXPECT_FALSE(fs::exists(destino));
      continue;
    }
    EXPECT_EQ(r.Codigo, 0) << r.Erro;
    EXPECT_NE(r.Erro.find(copias[e.Indice].filename().string()), std::string::npos) << r.Erro;
    EXPECT_EQ(Estado(destino), Estado(Foto(e.Indice)));
  }

  auto verificar = ExecutarProgramaSeparado({programa, "verificar", pasta, "--tarefa=T"});
  EXPECT_EQ(verificar.Codigo, 0) << verificar.Erro;
  EXPECT_NE(verificar.Saida.find("3 cópia(s)"), std::string::npos) << verificar.Saida;
  EXPECT_NE(verificar.Saida.find("sem falhas"), std::string::npos) << verificar.Saida;

  // One byte of c.bin's data in the full, which the point of 02:00 needs.
  {
    TLeitorZip zip(copias[0], "");
    const auto& es = zip.Entradas();
    const auto c = std::find_if(es.begin(), es.end(),
                                [](const auto& x) { return x.Nome == "sub/fundo/c.bin"; });
    ASSERT_NE(c, es.end());
    std::string bytes = LerBytes(copias[0]);
    bytes[zip.InicioDados(*c) + c->TamanhoGravado / 2] ^= 0x5a;
    GravarBytes(copias[0], bytes);
  }
  verificar = ExecutarProgramaSeparado(
      {programa, "verificar", pasta, "--tarefa=T", "--momento=2026-12-01 02:00"});
  EXPECT_EQ(verificar.Codigo, 4);
  EXPECT_NE(verificar.Erro.find("sub/fundo/c.bin em T_20261201_010000.zip"), std::string::npos)
      << verificar.Erro;
  // The point of 03:00 no longer has c.bin: it is sound.
  verificar = ExecutarProgramaSeparado({programa, "verificar", copias[2]});
  EXPECT_EQ(verificar.Codigo, 0) << verificar.Erro;

  fs::remove(copias[0]);
  verificar = ExecutarProgramaSeparado({programa, "verificar", copias[5]});
  EXPECT_EQ(verificar.Codigo, 4);
  EXPECT_NE(verificar.Erro.find("A cópia T_20261201_010000.zip, de que este ponto precisa, não "
                                "está em"),
            std::string::npos)
      << verificar.Erro;
  const auto lista = ExecutarProgramaSeparado({programa, "pontos", pasta, "--tarefa=T"});
  EXPECT_NE(lista.Saida.find("T_20261201_060000.zip  (falta T_20261201_010000.zip)"),
            std::string::npos)
      << lista.Saida;
  const auto r =
      ExecutarProgramaSeparado({programa, "pasta", copias[5], "--destino=" + (FPasta / "nada")});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("T_20261201_010000.zip"), std::string::npos) << r.Erro;
  EXPECT_FALSE(fs::exists(FPasta / "nada"));

  for (const std::vector<std::string>& errada : {std::vector<std::string>{"pontos", pasta},
                                                 {"pasta", pasta, "--momento=2026-12-01"},
                                                 {"verificar", pasta, "--tarefa=T", "--destino=x"},
                                                 {"pontos", pasta, "--tarefa=T", "--momento=ontem"},
                                                 {"banco", "x.sql", "--tarefa=T"}}) {
    std::vector<std::string> linha{programa};
    linha.insert(linha.end(), errada.begin(), errada.end());
    EXPECT_EQ(ExecutarProgramaSeparado(linha).Codigo, 2) << errada[0] << " " << errada.back();
  }
}

TEST(MomentoRestauracao, FormasAceitasERecusadas) {
  const struct {
    const char* Texto;
    const char* Marca;  // null: refused
  } casos[] = {
      {"2026-12-16", "20261216_235959"},
      {"2026-12-16 18:05", "20261216_180559"},
      {"2026-12-16 18:05:07", "20261216_180507"},
      {"2026-12-16T00:00:00", "20261216_000000"},
      {"2024-02-29", "20240229_235959"},
      {"2026-02-29", nullptr},
      {"2026-13-01", nullptr},
      {"2026-12-16 24:00", nullptr},
      {"2026-12-16 18:60", nullptr},
      {"16/12/2026", nullptr},
      {"2026-12-16 18", nullptr},
      {"2026-12-16 18:05:07x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : casos) {
    if (c.Marca)
      EXPECT_EQ(LerMomento(c.Texto), c.Marca) << c.Texto;
    else
      EXPECT_THROW(LerMomento(c.Texto), EvmErro) << c.Texto;
  }
}

}  // namespace
}  // namespace velmarith::testes
