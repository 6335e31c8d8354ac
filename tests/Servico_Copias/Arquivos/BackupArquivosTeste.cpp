// The file backup job end to end on real folders: the four modes, rotation
// over runs with distinct time stamps, failures, and the events before and
// after (scripts that leave a mark).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ReceptorSyslog.h"
#include "Arquivos/BackupArquivos.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExtrairCom7z;
using testes::ExtrairComUnzip;
using testes::GravarBytes;
using testes::LerBytes;
using testes::ListarNomesZip;
using testes::TPastaTemporaria;

struct TExecucao {
  std::string Nome = "TAREFA";
  std::string Origens;
  std::string Destino;
  bool Compactar = true;
  std::string Senha;
  int Manter = 0;
  std::string Pre, Pos;
  bool MarcaTempo = true;
  TOpcoesVerificacao Verificacao;
};

class BackupArquivos : public ::testing::Test {
 protected:
  TPastaTemporaria P;
  testes::TReceptorSyslog Receptor;  // the system log, while the test lives
  std::string TmpAnterior;
  bool TinhaTmp = false;
  TRelogioFixo Relogio{CriarDataHora(2024, 3, 10, 14, 30, 5)};

  void SetUp() override {
    fs::create_directories(P / "origem/Dados/sub");
    GravarBytes(P / "origem/Dados/a.txt", "a");
    GravarBytes(P / "origem/Dados/sub/b.txt", "b");
    GravarBytes(P / "origem/solto.txt", "solto");
    // The job's temporary files go to a folder of the test.
    fs::create_directories(P / "tmp");
    if (const char* t = std::getenv("TMPDIR")) TinhaTmp = true, TmpAnterior = t;
    ::setenv("TMPDIR", (P / "tmp").c_str(), 1);
    Script("pre.sh", Marca("pre"));
    Script("pos.sh", Marca("pos"));
  }
  void TearDown() override {
    if (TinhaTmp)
      ::setenv("TMPDIR", TmpAnterior.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  // An event script leaves its mark in a file and in the system log, so the
  // order of the events and of the job's own log entries can be seen.
  std::string Marca(const std::string& ATexto) {
    return "echo " + ATexto + " >> " + (P / "log") + "; logger -u " + Receptor.Caminho() +
           " -t marca " + ATexto;
  }

  // What reached the system log: "marca pre", "Velmarith 4 <text>", ...
  // The job's entries are sent before it returns, so a short wait finds them.
  std::vector<std::string> Registros() {
    std::vector<std::string> r;
    for (const auto& e : Receptor.ReceberTodos(std::chrono::milliseconds(50))) {
      if (e.Fonte.empty()) {
        const auto p = e.Bruto.find("marca: ");
        r.push_back(p == std::string::npos ? e.Bruto : "marca " + e.Bruto.substr(p + 7));
      } else {
        EXPECT_EQ(e.Id, 0);
        EXPECT_EQ(e.Categoria, 0);
        r.push_back(e.Fonte + " " + std::to_string(e.Tipo) + " " + e.Mensagem);
      }
    }
    return r;
  }

  void Script(const std::string& ANome, const std::string& ACorpo) {
    GravarBytes(P / ANome, "#!/bin/sh\n" + ACorpo + "\n");
    ::chmod((P / ANome).c_str(), 0755);
  }

  TExecucao Padrao() {
    TExecucao e;
    e.Origens = (P / "origem/Dados") + "|" + (P / "origem/solto.txt");
    e.Destino = P / "destino/copias";
    e.Pre = "EXEC," + (P / "pre.sh");
    e.Pos = "EXEC," + (P / "pos.sh");
    return e;
  }

  bool Executar(const TExecucao& E) {
    return ExecutarBackupArquivos("{ID}", E.Nome, E.Origens, E.Destino, E.Compactar, E.Senha,
                                  E.Manter, E.Pre, E.Pos, E.MarcaTempo, Relogio, P / "history.ini",
                                  E.Verificacao);
  }

  std::set<std::string> NoDestino(const std::string& ADestino) {
    std::set<std::string> nomes;
    if (!fs::is_directory(ADestino)) return nomes;
    for (const auto& e : fs::directory_iterator(ADestino)) nomes.insert(e.path().filename());
    return nomes;
  }
};

TEST_F(BackupArquivos, QuatroModos) {
  int entradasHistorico = 0;
  struct TCaso {
    bool Compactar, MarcaTempo;
    const char* Alvo;
  } casos[] = {{true, true, "TAREFA_20240310_143005.zip"},
               {true, false, "TAREFA.zip"},
               {false, true, "TAREFA_20240310_143005"},
               {false, false, "TAREFA"}};
  for (const auto& c : casos) {
    for (const char* barra : {"", "/"}) {
      SCOPED_TRACE(std::string(c.Alvo) + " destino com barra: " + barra);
      TExecucao e = Padrao();
      e.Compactar = c.Compactar;
      e.MarcaTempo = c.MarcaTempo;
      e.Destino = P / ("destino" + std::string(barra).append(c.Alvo) + "/copias") + barra;
      e.Senha = "s";
      fs::remove(P / "log");
      // The pre-backup event sees no target yet; the post-backup one sees it.
      const std::string alvo = e.Destino + (*barra ? "" : "/") + c.Alvo;
      Script("pre.sh", "test -e '" + alvo + "' || { " + Marca("pre") + "; }");
      Script("pos.sh", "test -e '" + alvo + "' && { " + Marca("pos") + "; }");
      ASSERT_TRUE(Executar(e));
      EXPECT_EQ(LerBytes(P / "log"), "pre\npos\n");
      const std::string verificado = c.Compactar
                                         ? "ZIP lido por inteiro, CRC de 6 entrada(s) conferido"
                                         : "3 arquivo(s) conferido(s) por nome, tamanho";
      EXPECT_EQ(Registros(), (std::vector<std::string>{
                                 "marca pre",
                                 "Velmarith 4 Backup executado com sucesso, Iniciado: 10/03/2024 "
                                 "14:30:05, Finalizado: 10/03/2024 14:30:05, Verificado: " +
                                     verificado,
                                 "marca pos"}));
      EXPECT_EQ(NoDestino(e.Destino), std::set<std::string>{c.Alvo});
      // The backup made is in the history under the task's section name.
      const TIniFile historico(P / "history.ini");
      const std::string entrada = "{ID}\\" + std::to_string(entradasHistorico++);
      EXPECT_EQ(historico.ReadString(entrada, "destino", ""),
                fs::path(alvo).lexically_normal().string());
      EXPECT_EQ(historico.ReadString(entrada, "verificacao", ""), verificado);
      std::string saida = alvo;
      if (c.Compactar) {
        // Dados/, Dados/sub/, two files, solto.txt, the manifest
        EXPECT_EQ(ListarNomesZip(alvo).size(), 6u);
        saida = P / ("x/" + std::string(c.Alvo) + barra);
        fs::create_directories(P / "x");
        ASSERT_EQ(ExtrairComUnzip(alvo, "s", saida).Codigo, 0);
      }
      EXPECT_EQ(LerBytes(saida + "/Dados/sub/b.txt"), "b");
      EXPECT_EQ(LerBytes(saida + "/solto.txt"), "solto");
      // Nothing of the run stays in the temporary folder.
      EXPECT_TRUE(fs::is_empty(P / "tmp/Velmarith"));
    }
  }
}

TEST_F(BackupArquivos, RotacaoGuardaAsMaisNovasSoDaPropriaTarefa) {
  for (bool compactar : {true, false}) {
    for (int manter : {0, 1, 3, -1}) {
      SCOPED_TRACE(std::to_string(manter) + (compactar ? " arquivos ZIP" : " pastas"));
      TExecucao e = Padrao();
      e.Compactar = compactar;
      e.Manter = manter;
      e.Destino = P / ("rot" + std::to_string(manter) + (compactar ? "z" : "p"));
      e.Pre = e.Pos = "";
      const std::string ext = compactar ? ".zip" : "";
      // Neighbours that are not this task's time-stamped copies.
      fs::create_directories(e.Destino);
      const std::set<std::string> vizinhos = {"OUTRA_20200101_000000" + ext, "TAREFA" + ext,
                                              "TAREFA_RELATORI_OANUAL" + ext,
                                              "TAREFA_2020010A_000000" + ext};
      for (const auto& v : vizinhos) GravarBytes(e.Destino + "/" + v, "x");
      // An archive a crash left under its temporary name never counts, and
      // the next archive run removes it.
      const std::string parcial = ".TAREFA_20240101_000000.zip.velmarith-parcial";
      GravarBytes(e.Destino + "/" + parcial, "metade");
      std::vector<std::string> feitas;
      for (int dia = 1; dia <= 5; ++dia) {
        Relogio.Definir(CriarDataHora(2024, 1, dia, 10, 0, dia));
        ASSERT_TRUE(Executar(e));
        Registros();  // drains the log socket between runs
        feitas.push_back("TAREFA_202401" + std::string(dia < 10 ? "0" : "") + std::to_string(dia) +
                         "_10000" + std::to_string(dia) + ext);
      }
      const size_t ficam = manter > 0 ? static_cast<size_t>(manter) : feitas.size();
      std::set<std::string> esperado = vizinhos;
      esperado.insert(feitas.end() - static_cast<long>(ficam), feitas.end());
      if (!compactar) esperado.insert(parcial);
      EXPECT_EQ(NoDestino(e.Destino), esperado);
    }
  }
}

TEST_F(BackupArquivos, CopiaFeitaComRelogioAtrasadoNaoEhApagada) {
  TExecucao e = Padrao();
  e.Manter = 1;
  e.Pre = e.Pos = "";
  Relogio.Definir(CriarDataHora(2024, 5, 1, 10, 0, 0));
  ASSERT_TRUE(Executar(e));
  Registros();
  Relogio.Definir(CriarDataHora(2024, 4, 1, 10, 0, 0));
  ASSERT_TRUE(Executar(e));
  EXPECT_EQ(NoDestino(e.Destino), std::set<std::string>{"TAREFA_20240401_100000.zip"});
}

TEST_F(BackupArquivos, FalhaNaoCopiaOQueFaltaEAindaRodaOsEventosPosteriores) {
  const std::string sumiu = P / "sumiu";
  const std::string arquivo = P / "origem/solto.txt";
  struct TCaso {
    const char* Nome;
    std::function<void(TExecucao&)> Preparar;
    std::set<std::string> NoAlvo;               // what the failed run left in the target folder
    bool PreRoda;                               // whether the pre-backup events ran
    std::function<std::string(bool)> Mensagem;  // the error event's text, by mode
  } casos[] = {
      {"evento anterior desconhecido",
       [](TExecucao& e) { e.Pre = "INICIAR,x|" + e.Pre; },
       {},
       false,
       [](bool) { return "Evento desconhecido"; }},
      {"origem que sumiu",
       [&](TExecucao& e) { e.Origens = arquivo + "|" + sumiu; },
       {"solto.txt"},
       true,
       [&](bool) { return "FileManager.Copy, Path not found:" + sumiu; }},
      {"item vazio na lista de origens",
       [&](TExecucao& e) { e.Origens = arquivo + "|"; },
       {"solto.txt"},
       true,
       [](bool) { return "AOrigem Is Empty"; }},
      {"destino que não pode ser criado",
       [&](TExecucao& e) { e.Destino = arquivo + "/copias"; },
       {},
       true,
       [&](bool AZip) {
         return "Não foi possível criar a pasta " + arquivo + "/copias/" + (AZip ? "" : "TAREFA/") +
                ": Not a directory";
       }},
      {"arquivo e pasta de mesmo nome",
       [&](TExecucao& e) {
         fs::create_directories(P / "outra");
         GravarBytes(P / "outra/Dados", "um arquivo");
         e.Origens = (P / "outra/Dados") + "|" + (P / "origem/Dados");
       },
       {"Dados"},
       true,
       [&](bool AZip) {
         return AZip ? "File exists: " + (P / "origem/Dados") + " (Dados no arquivo ZIP)"
                     : "Not a directory: " + (P / "destino/copias/TAREFA/Dados");
       }},
      // Names are checked first, before the pre-backup events.
      {"destino vazio",
       [](TExecucao& e) { e.Destino = ""; },
       {},
       false,
       [](bool) { return "Pasta de destino não informada"; }},
      {"nome de tarefa que sai do destino",
       [](TExecucao& e) { e.Nome = "../fora"; },
       {},
       false,
       [](bool) { return "Nome de tarefa inválido para nome de arquivo: \"../fora\""; }},
  };
  for (const auto& c : casos) {
    for (bool compactar : {false, true}) {
      SCOPED_TRACE(std::string(c.Nome) + (compactar ? " (ZIP)" : " (pasta)"));
      fs::remove_all(P / "destino");
      fs::remove(P / "log");
      TExecucao e = Padrao();
      e.Compactar = compactar;
      e.MarcaTempo = false;
      c.Preparar(e);
      EXPECT_FALSE(Executar(e));
      EXPECT_EQ(LerBytes(P / "log"), c.PreRoda ? "pre\npos\n" : "pos\n");
      std::vector<std::string> esperado{"Velmarith 1 " + c.Mensagem(compactar), "marca pos"};
      if (c.PreRoda) esperado.insert(esperado.begin(), "marca pre");
      EXPECT_EQ(Registros(), esperado);
      // A failed archive run places no archive; a folder run keeps what it copied.
      if (compactar)
        EXPECT_FALSE(fs::exists(P / "destino/copias/TAREFA.zip"));
      else
        EXPECT_EQ(NoDestino(P / "destino/copias/TAREFA"), c.NoAlvo);
      EXPECT_FALSE(fs::exists(P / "fora")) << "fora do destino";
      EXPECT_FALSE(fs::exists(P / "history.ini")) << "falha registrada como backup";
    }
  }
}

// A copy damaged between writing and reading back fails the task: an error
// event, no history entry, the copy kept under its failed name, and
// rotation neither counts nor removes it.
TEST_F(BackupArquivos, CopiaQueNaoConfereEhFalhaEFicaComNomeDeReprovada) {
  std::string texto;
  for (int i = 0; i < 5000; ++i) texto += "linha " + std::to_string(i) + " do relatório\n";
  GravarBytes(P / "origem/Dados/grande.txt", texto);
  // Sources older than the run: a file changed while the copy runs is not
  // held against it.
  for (const auto& f : fs::recursive_directory_iterator(P / "origem"))
    fs::last_write_time(f.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto virarByte = [](const std::string& AArquivo) {
    std::string bytes = LerBytes(AArquivo);
    bytes[bytes.size() / 3] ^= 0x20;
    GravarBytes(AArquivo, bytes);
  };
  struct TCaso {
    const char* Nome;
    bool Compactar, MarcaTempo, Conteudo;
    std::function<void(const std::string&)> Danificar;
    const char* Reprovada;
    const char* Motivo;
  } casos[] = {
      {"byte do ZIP trocado", true, true, false, virarByte,
       "TAREFA_20240310_143005.falhou-verificacao.zip", "Verificação do ZIP "},
      {"byte do ZIP trocado, nome fixo", true, false, false, virarByte,
       "TAREFA.falhou-verificacao.zip", "Verificação do ZIP "},
      {"arquivo da pasta encurtado", false, true, false,
       [](const std::string& ACopia) { GravarBytes(ACopia + "Dados/grande.txt", "curto"); },
       "TAREFA_20240310_143005.falhou-verificacao", "Verificação da cópia falhou: "},
      {"arquivo da pasta sumiu", false, false, false,
       [](const std::string& ACopia) { fs::remove(ACopia + "Dados/sub/b.txt"); },
       "TAREFA.falhou-verificacao", "Verificação da cópia falhou: "},
      {"conteúdo trocado, mesmo tamanho", false, true, true,
       [&](const std::string& ACopia) { virarByte(ACopia + "Dados/grande.txt"); },
       "TAREFA_20240310_143005.falhou-verificacao", "Verificação da cópia falhou: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    fs::remove_all(P / "destino");
    fs::remove(P / "history.ini");
    TExecucao e = Padrao();
    e.Compactar = c.Compactar;
    e.MarcaTempo = c.MarcaTempo;
    e.Senha = "s";
    e.Manter = 1;
    e.Verificacao.Conteudo = c.Conteudo;
    e.Verificacao.AntesDeVerificar = c.Danificar;
    EXPECT_FALSE(Executar(e));
    auto registros = Registros();
    ASSERT_EQ(registros.size(), 3u);
    EXPECT_TRUE(registros[1].starts_with(std::string("Velmarith 1 ") + c.Motivo)) << registros[1];
    EXPECT_FALSE(fs::exists(P / "history.ini")) << "falha registrada como backup";
    EXPECT_EQ(NoDestino(e.Destino), std::set<std::string>{c.Reprovada});

    // The same copy undamaged, with the same damage not done: it passes, and
    // keeping one copy leaves the failed one alone.
    e.Verificacao.AntesDeVerificar = nullptr;
    Relogio.Definir(CriarDataHora(2024, 3, 11, 14, 30, 5));
    EXPECT_TRUE(Executar(e));
    Relogio.Definir(CriarDataHora(2024, 3, 10, 14, 30, 5));
    Registros();
    EXPECT_EQ(NoDestino(e.Destino).count(c.Reprovada), 1u);
    EXPECT_EQ(NoDestino(e.Destino).size(), 2u);
    EXPECT_TRUE(fs::exists(P / "history.ini"));
  }
}

// A folder copy is checked against the version of each file it read, not
// against the source as it is by the time of the check: a source written to
// after its copy (as a live file is, during the run) excuses no damage to
// that copy, and an intact copy of the earlier version passes. Sizes are
// compared by default; the bytes when contents are compared.
TEST_F(BackupArquivos, PastaConferidaContraAVersaoCopiada) {
  const std::string antes(300000, 'v'), depois(300000, 'N');
  const auto reescrever = [&](const std::string& ABytes) {
    GravarBytes(P / "origem/Dados/vivo.log", ABytes);  // mtime: now, during the run
  };
  struct TCaso {
    const char* Nome;
    bool Conteudo;
    std::function<void(const std::string&)> DepoisDaCopia;
    const char* Motivo;  // nullptr: the copy passes
  } casos[] = {
      {"origem reescrita, cópia intacta", false,
       [&](const std::string&) { reescrever(depois + "mais"); }, nullptr},
      {"origem reescrita, cópia intacta, conteúdo", true,
       [&](const std::string&) { reescrever(depois); }, nullptr},
      {"origem crescida, cópia encurtada", false,
       [&](const std::string& C) {
         reescrever(depois + "mais");
         GravarBytes(C + "Dados/vivo.log", antes.substr(1));
       },
       "tamanho 299999 em vez de 300000"},
      {"origem reescrita, byte da cópia trocado", true,
       [&](const std::string& C) {
         reescrever(depois);
         GravarBytes(C + "Dados/vivo.log", antes.substr(0, 1000) + "x" + antes.substr(1001));
       },
       "conteúdo diferente da origem"},
      {"cópia apagada", true,
       [&](const std::string& C) {
         reescrever(depois);
         fs::remove(C + "Dados/vivo.log");
       },
       "arquivo ausente"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    fs::remove_all(P / "destino");
    fs::remove(P / "history.ini");
    GravarBytes(P / "origem/Dados/vivo.log", antes);
    TExecucao e = Padrao();
    e.Compactar = false;
    e.MarcaTempo = false;
    e.Verificacao.Conteudo = c.Conteudo;
    e.Verificacao.AntesDeVerificar = c.DepoisDaCopia;
    EXPECT_EQ(Executar(e), c.Motivo == nullptr);
    const auto registros = Registros();
    ASSERT_EQ(registros.size(), 3u);
    if (c.Motivo) {
      EXPECT_TRUE(registros[1].starts_with("Velmarith 1 Verificação da cópia falhou: "))
          << registros[1];
      EXPECT_NE(registros[1].find(std::string("Dados/vivo.log: ") + c.Motivo), std::string::npos)
          << registros[1];
      EXPECT_EQ(NoDestino(e.Destino), std::set<std::string>{"TAREFA.falhou-verificacao"});
    } else {
      const std::string verificado = std::string("Verificado: 4 arquivo(s) conferido(s) por ") +
                                     (c.Conteudo ? "nome, tamanho e conteúdo" : "nome, tamanho");
      EXPECT_TRUE(registros[1].ends_with(verificado)) << registros[1];
      EXPECT_EQ(LerBytes(P / "destino/copias/TAREFA/Dados/vivo.log"), antes);
    }
  }
}

TEST_F(BackupArquivos, SemOrigensFicaUmaPastaVaziaOuUmArquivoZipSoComOManifesto) {
  for (bool compactar : {true, false}) {
    TExecucao e = Padrao();
    e.Origens = "";
    e.Compactar = compactar;
    e.MarcaTempo = false;
    e.Pre = e.Pos = "";
    ASSERT_TRUE(Executar(e));
    Registros();
  }
  EXPECT_TRUE(fs::is_empty(P / "destino/copias/TAREFA"));
  EXPECT_TRUE(fs::is_regular_file(P / "destino/copias/TAREFA.zip"));
  EXPECT_EQ(ListarNomesZip(P / "destino/copias/TAREFA.zip"),
            std::vector<std::string>{".velmarith-manifesto"});
}

TEST_F(BackupArquivos, SenhaAcentuadaENomeComEspacos) {
  TExecucao e = Padrao();
  e.Nome = "MINHA TAREFA";
  e.Senha = "Ação çé";
  e.MarcaTempo = false;
  ASSERT_TRUE(Executar(e));
  const std::string zip = P / "destino/copias/MINHA TAREFA.zip";
  // Opened with the password as typed (UTF-8), as Linux readers take it.
  ASSERT_EQ(ExtrairComUnzip(zip, e.Senha, P / "u").Codigo, 0);
  ASSERT_EQ(ExtrairCom7z(zip, e.Senha, P / "7").Codigo, 0);
  EXPECT_EQ(LerBytes(P / "7/Dados/a.txt"), "a");
  EXPECT_NE(ExtrairComUnzip(zip, Utf8ParaWindows1252(e.Senha), P / "cp1252").Codigo, 0)
      << "senha em Windows-1252";
}

}  // namespace
}  // namespace velmarith

namespace velmarith {
namespace {

TEST_F(BackupArquivos, PastaComMarcaDeTempoSoGanhaONomeQuandoCompleta) {
  TExecucao e = Padrao();
  e.Compactar = false;
  e.Manter = 2;
  const std::string sumiu = P / "sumiu";
  e.Origens = (P / "origem/solto.txt") + "|" + sumiu;
  EXPECT_FALSE(Executar(e));
  // The half-filled folder keeps a hidden name: it is no copy, and rotation
  // cannot count it among those kept.
  EXPECT_EQ(NoDestino(P / "destino/copias"),
            (std::set<std::string>{".TAREFA_20240310_143005.velmarith-parcial"}));

  e.Origens = P / "origem/solto.txt";
  Relogio.Definir(CriarDataHora(2024, 3, 11, 14, 30, 5));
  EXPECT_TRUE(Executar(e));
  EXPECT_EQ(NoDestino(P / "destino/copias"), (std::set<std::string>{"TAREFA_20240311_143005"}))
      << "the next run clears what the failed one left";
  EXPECT_EQ(LerBytes(P / "destino/copias/TAREFA_20240311_143005/solto.txt"), "solto");
}

TEST_F(BackupArquivos, CopiaDePastaSubstituiArquivoSoQuandoInteiro) {
  TExecucao e = Padrao();
  e.Compactar = false;
  e.MarcaTempo = false;
  EXPECT_TRUE(Executar(e));
  GravarBytes(P / "origem/Dados/a.txt", std::string(100000, 'n'));
  EXPECT_TRUE(Executar(e));
  EXPECT_EQ(LerBytes(P / "destino/copias/TAREFA/Dados/a.txt"), std::string(100000, 'n'));
  for (const auto& entrada : fs::recursive_directory_iterator(P / "destino"))
    EXPECT_EQ(entrada.path().filename().string().find(".parcial"), std::string::npos)
        << entrada.path();
}

}  // namespace
}  // namespace velmarith
