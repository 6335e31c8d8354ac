// Incremental and differential runs of the file job end to end on real
// folders: which files each archive holds, the manifest each carries (read
// by unzip and 7-Zip too), the index beside the history, lost or forged,
// the full every N runs, and a file that changes during the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "Apoio/Espera.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Arquivos/BackupArquivos.h"
#include "Arquivos/IndiceCopia.h"
#include "Comum/IniFile.h"
#include "Comum/ManifestoCopia.h"
#include "Estado/Andamento.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarProgramaSeparado;
using testes::GravarBytes;
using testes::ListarNomesZip;
using testes::TPastaTemporaria;

class ExecucaoIncremental : public ::testing::Test {
 protected:
  TPastaTemporaria P;
  TRelogioFixo Relogio{CriarDataHora(2026, 12, 1, 20, 0, 0)};  // a Tuesday
  int Dia = 1, Hora = 20;
  TDiasSemana DiasCompleta{};
  std::string Senha;      // empty: archives in the clear
  bool Compactar = true;  // false: time-stamped folder copies
  std::string TmpAnterior;
  bool TinhaTmp = false;

  void SetUp() override {
    CriarOrigem();
    fs::create_directories(P / "tmp");
    if (const char* t = std::getenv("TMPDIR")) TinhaTmp = true, TmpAnterior = t;
    ::setenv("TMPDIR", (P / "tmp").c_str(), 1);
  }
  void CriarOrigem() {
    fs::remove_all(P / "origem");
    fs::create_directories(P / "origem/docs/sub");
    GravarBytes(P / "origem/docs/a.txt", "versão 1 de a");
    GravarBytes(P / "origem/docs/sub/b.txt", "b");
    GravarBytes(P / "origem/docs/sub/c.txt", "c");
    fs::create_symlink("a.txt", P / "origem/docs/elo");
  }
  void TearDown() override {
    if (TinhaTmp)
      ::setenv("TMPDIR", TmpAnterior.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  // One run a day, at 20:00; returns the archive made.
  std::string Executar(TTipoExecucao ATipo, int ACompletaACada = 0, TAndamento* AAndamento = {},
                       const std::string& AOrigens = {}) {
    Relogio.Definir(CriarDataHora(2026, 12, Dia++, Hora, 0, 0));
    TExecucaoArquivo execucao;
    execucao.Tipo = ATipo;
    execucao.CompletaACada = ACompletaACada;
    execucao.CompletaDias = DiasCompleta;
    TAndamento proprio;
    TAndamento& andamento = AAndamento ? *AAndamento : proprio;
    const bool feito = ExecutarBackupArquivos(
        "{ID}", "DOCS", AOrigens.empty() ? P / "origem/docs" : AOrigens, P / "destino", Compactar,
        TSenhaZip(Senha, TCriptografiaZip::Aes256), 0, "", "", true, Relogio, P / "history.ini", {},
        {}, &andamento, execucao);
    EXPECT_TRUE(feito) << andamento.Erro;
    const TDataHora a = Relogio.Agora();
    char nome[64];
    std::snprintf(nome, sizeof nome, "DOCS_%04d%02d%02d_%02d0000%s", a.Ano, a.Mes, a.Dia, a.Hora,
                  Compactar ? ".zip" : "");
    return nome;
  }

  // The manifest as 7-Zip reads it out of the archive, and as unzip does.
  TManifestoCopia Manifesto(const std::string& AArquivo) {
    const std::string zip = P / ("destino/" + AArquivo);
    std::vector<std::string> leitor = {"7zz", "e", "-so", "-p" + Senha, zip, NOME_MANIFESTO};
    const auto r7 = ExecutarProgramaSeparado(leitor);
    EXPECT_EQ(r7.Codigo, 0) << r7.Erro;
    if (Senha.empty()) {
      const auto ru = ExecutarProgramaSeparado({"unzip", "-p", zip, NOME_MANIFESTO});
      EXPECT_EQ(ru.Codigo, 0) << ru.Erro;
      EXPECT_EQ(ru.Saida, r7.Saida);
    }
    return LerManifesto(r7.Saida);
  }

  // The files the archive holds (entry names), folders and the manifest aside.
  std::set<std::string> Arquivos(const std::string& AArquivo) {
    std::set<std::string> r;
    for (const auto& n : ListarNomesZip(P / ("destino/" + AArquivo)))
      if (n.back() != '/' && n != NOME_MANIFESTO) r.insert(n);
    return r;
  }

  // path -> the copy the manifest names for it.
  static std::map<std::string, std::string> Copias(const TManifestoCopia& AManifesto) {
    std::map<std::string, std::string> r;
    for (const auto& i : AManifesto.Itens) r[i.Caminho] = i.Copia;
    return r;
  }

  std::string Historico(const std::string& AChave) {
    const TIniFile h(P / "history.ini");
    const auto entradas = h.ReadSubSections("{ID}");
    return entradas.empty() ? "" : h.ReadString(entradas.back(), AChave, "");
  }
};

// Files added, changed, renamed and deleted between the runs of one chain:
// each archive holds what changed (and the folders and links), each manifest
// every path present with the copy holding its version, deletions absent.
TEST_F(ExecucaoIncremental, CadeiaComArquivosNovosAlteradosRenomeadosEApagados) {
  for (const std::string senha : {"", "s3nh@"}) {
    SCOPED_TRACE("senha: " + senha);
    Senha = senha;
    fs::remove_all(P / "destino");
    fs::remove_all(P / "indices");
    CriarOrigem();
    TAndamento andamento;
    const std::string c1 = Executar(TTipoExecucao::Incremental, 0, &andamento);
    EXPECT_EQ(andamento.TipoExecucao, "Completa") << "no full yet";
    EXPECT_EQ(Historico("tipo_execucao"), "Completa");
    const auto m1 = Manifesto(c1);
    EXPECT_EQ(m1.Tipo, TTipoExecucao::Completa);
    EXPECT_EQ(m1.Completa, c1);
    EXPECT_EQ(Arquivos(c1), (std::set<std::string>{"docs/a.txt", "docs/sub/b.txt", "docs/sub/c.txt",
                                                   "docs/elo"}));
    EXPECT_EQ(Copias(m1), (std::map<std::string, std::string>{{"docs", "."},
                                                              {"docs/a.txt", "."},
                                                              {"docs/elo", "."},
                                                              {"docs/sub", "."},
                                                              {"docs/sub/b.txt", "."},
                                                              {"docs/sub/c.txt", "."}}));

    GravarBytes(P / "origem/docs/a.txt", "versão 2 de a, maior");
    GravarBytes(P / "origem/docs/novo.txt", "novo");
    fs::rename(P / "origem/docs/sub/b.txt", P / "origem/docs/sub/b2.txt");
    const std::string c2 = Executar(TTipoExecucao::Incremental, 0, &andamento);
    EXPECT_EQ(andamento.TipoExecucao, "Incremental");
    EXPECT_EQ(Historico("tipo_execucao"), "Incremental");
    const auto m2 = Manifesto(c2);
    EXPECT_EQ(m2.Tipo, TTipoExecucao::Incremental);
    EXPECT_EQ(m2.Completa, c1);
    EXPECT_EQ(m2.Anterior, c1);
    EXPECT_EQ(Arquivos(c2), (std::set<std::string>{"docs/a.txt", "docs/novo.txt", "docs/sub/b2.txt",
                                                   "docs/elo"}));
    EXPECT_EQ(Copias(m2), (std::map<std::string, std::string>{{"docs", "."},
                                                              {"docs/a.txt", "."},
                                                              {"docs/elo", "."},
                                                              {"docs/novo.txt", "."},
                                                              {"docs/sub", "."},
                                                              {"docs/sub/b2.txt", "."},
                                                              {"docs/sub/c.txt", c1}}));

    fs::remove(P / "origem/docs/novo.txt");
    const std::string c3 = Executar(TTipoExecucao::Incremental);
    const auto m3 = Manifesto(c3);
    EXPECT_EQ(m3.Anterior, c2);
    EXPECT_EQ(Arquivos(c3), std::set<std::string>{"docs/elo"}) << "nothing but the link changed";
    EXPECT_EQ(Copias(m3), (std::map<std::string, std::string>{{"docs", "."},
                                                              {"docs/a.txt", c2},
                                                              {"docs/elo", "."},
                                                              {"docs/sub", "."},
                                                              {"docs/sub/b2.txt", c2},
                                                              {"docs/sub/c.txt", c1}}));

    // Differential: against the full, whatever the runs between.
    const std::string c4 = Executar(TTipoExecucao::Diferencial);
    const auto m4 = Manifesto(c4);
    EXPECT_EQ(m4.Tipo, TTipoExecucao::Diferencial);
    EXPECT_EQ(m4.Anterior, c1);
    EXPECT_EQ(Arquivos(c4), (std::set<std::string>{"docs/a.txt", "docs/sub/b2.txt", "docs/elo"}));
    EXPECT_EQ(Copias(m4)["docs/sub/c.txt"], c1);
    const auto r = testes::ExecutarPrograma({"7zz", "t", "-p" + Senha, P / ("destino/" + c4)});
    EXPECT_EQ(r.Codigo, 0) << r.Saida;
  }
}

// Nothing changed: still a copy, holding the manifest and the folders and
// links alone, small.
TEST_F(ExecucaoIncremental, NadaAlteradoAindaFazCopiaPequena) {
  GravarBytes(P / "origem/docs/grande.bin", testes::BytesAleatorios(1 << 20));
  const std::string c1 = Executar(TTipoExecucao::Incremental);
  const std::string c2 = Executar(TTipoExecucao::Incremental);
  EXPECT_EQ(Arquivos(c2), std::set<std::string>{"docs/elo"});
  EXPECT_LT(fs::file_size(P / ("destino/" + c2)), 4096u);
  for (const auto& [caminho, copia] : Copias(Manifesto(c2))) {
    const bool propria = caminho == "docs/elo" || caminho == "docs" || caminho == "docs/sub";
    EXPECT_EQ(copia, propria ? "." : c1) << caminho;
  }
}

// The index lost, or replaced by text that is no manifest or names copies
// outside: rebuilt from the newest copy in the destination, so the run
// stays incremental. With no copy either, the run is full and says so.
TEST_F(ExecucaoIncremental, IndicePerdidoOuForjadoRefeitoDoDestino) {
  const std::string c1 = Executar(TTipoExecucao::Incremental);
  const std::string ultima = CaminhoIndice(P / "history.ini", "{ID}", TIndice::Ultima);
  ASSERT_TRUE(fs::exists(ultima));
  const auto indice = LerIndice(ultima);
  ASSERT_TRUE(indice);
  EXPECT_EQ(Copias(*indice)["docs/a.txt"], c1) << "\".\" named by the copy in the index";
  const std::string validoForaDoDestino = std::string(
      "velmarith-manifesto 1\ntipo\tCompleta\nmomento\t20261201_200000\ntarefa\tDOCS\n"
      "completa\tDOCS_20261201_200000.zip\nanterior\t\n\n"
      "f\t1\t1\t1\t1\t1\t644\toutra.zip\tdocs/a.txt\n");
  std::string cortado = testes::LerBytes(ultima);
  cortado.resize(cortado.size() / 2);
  const std::string casos[] = {"", "lixo", validoForaDoDestino, cortado};
  for (const auto& conteudo : casos) {
    SCOPED_TRACE(conteudo);
    if (conteudo.empty())
      fs::remove_all(fs::path(ultima).parent_path());
    else
      GravarBytes(ultima, conteudo);
    GravarBytes(P / "origem/docs/a.txt", "mudou " + std::to_string(Dia));
    TAndamento andamento;
    const std::string c = Executar(TTipoExecucao::Incremental, 0, &andamento);
    EXPECT_EQ(andamento.TipoExecucao, "Incremental");
    EXPECT_EQ(Arquivos(c), (std::set<std::string>{"docs/a.txt", "docs/elo"}));
    EXPECT_EQ(Copias(Manifesto(c))["docs/sub/b.txt"], c1);
  }
  // No index and no copy with a manifest: full.
  fs::remove_all(fs::path(ultima).parent_path());
  fs::remove_all(P / "destino");
  TAndamento andamento;
  const std::string c = Executar(TTipoExecucao::Incremental, 0, &andamento);
  EXPECT_EQ(andamento.TipoExecucao, "Completa");
  EXPECT_EQ(Arquivos(c).size(), 4u);
}

// A full every N runs, the full counted: N = 3 gives full, incr, incr, full
// (the task's archives, or its folder copies, counted).
TEST_F(ExecucaoIncremental, CompletaACadaNExecucoes) {
  for (const bool compactar : {true, false}) {
    SCOPED_TRACE(compactar ? "arquivos" : "pastas");
    Compactar = compactar;
    fs::remove_all(P / "destino");
    fs::remove_all(P / "indices");
    std::vector<std::string> tipos;
    for (int i = 0; i < 7; ++i) {
      TAndamento andamento;
      Executar(TTipoExecucao::Incremental, 3, &andamento);
      tipos.push_back(andamento.TipoExecucao);
    }
    EXPECT_EQ(tipos, (std::vector<std::string>{"Completa", "Incremental", "Incremental", "Completa",
                                               "Incremental", "Incremental", "Completa"}));
  }
}

// A full on the chosen days (Thursday here, 3 December), made by the first
// run of the day only: a later run that day builds on it.
TEST_F(ExecucaoIncremental, CompletaNosDiasEscolhidos) {
  DiasCompleta[4] = true;
  std::vector<std::string> tipos;
  for (int execucao = 0; execucao < 5; ++execucao) {
    if (execucao == 3) Dia--, Hora = 21;  // again on the 3rd
    TAndamento andamento;
    Executar(TTipoExecucao::Diferencial, 0, &andamento);
    tipos.push_back(andamento.TipoExecucao);
  }
  EXPECT_EQ(tipos, (std::vector<std::string>{"Completa", "Diferencial", "Completa", "Diferencial",
                                             "Diferencial"}));
}

// The check of the new copy reads its manifest back: an entry the manifest
// says this copy holds, taken out of a sound archive (zip -d), fails the
// run, and the index stays on the copy before, so the next run takes the
// file again.
TEST_F(ExecucaoIncremental, CopiaSemUmItemDoManifestoEhReprovada) {
  const std::string c1 = Executar(TTipoExecucao::Incremental);
  GravarBytes(P / "origem/docs/a.txt", "mudou");
  Relogio.Definir(CriarDataHora(2026, 12, Dia++, Hora, 0, 0));
  TExecucaoArquivo execucao;
  execucao.Tipo = TTipoExecucao::Incremental;
  TOpcoesVerificacao verificacao;
  verificacao.AntesDeVerificar = [](const std::string& ACopia) {
    const auto r = testes::ExecutarPrograma({"zip", "-q", "-d", ACopia, "docs/a.txt"});
    ASSERT_EQ(r.Codigo, 0) << r.Saida;
  };
  TAndamento andamento;
  EXPECT_FALSE(ExecutarBackupArquivos("{ID}", "DOCS", P / "origem/docs", P / "destino", true, {}, 0,
                                      "", "", true, Relogio, P / "history.ini", verificacao, {},
                                      &andamento, execucao));
  EXPECT_NE(andamento.Erro.find("docs/a.txt"), std::string::npos) << andamento.Erro;
  const auto indice = LerIndice(CaminhoIndice(P / "history.ini", "{ID}", TIndice::Ultima));
  ASSERT_TRUE(indice);
  EXPECT_EQ(NomeCopiaManifesto(*indice, true), c1);
  const std::string c3 = Executar(TTipoExecucao::Incremental);
  EXPECT_TRUE(Arquivos(c3).contains("docs/a.txt"));
}

// The check of a new incremental folder copy: a file it copied, changed
// after the copy (same size, other bytes), or its manifest rewritten, fail
// the run naming it; the copy does not take its name and the index stays
// on the copy before.
TEST_F(ExecucaoIncremental, PastaIncrementalConferidaContraOManifesto) {
  const struct {
    const char* Nome;
    const char* Caminho;
    std::string Conteudo;
  } danos[] = {{"arquivo copiado", "docs/a.txt", "MUDOU"},
               {"manifesto", NOME_MANIFESTO, "velmarith-manifesto 1\n"}};
  for (const auto& dano : danos) {
    SCOPED_TRACE(dano.Nome);
    fs::remove_all(P / "pastas");
    fs::remove_all(P / "indices");
    TExecucaoArquivo execucao;
    execucao.Tipo = TTipoExecucao::Incremental;
    Relogio.Definir(CriarDataHora(2026, 12, Dia++, Hora, 0, 0));
    TAndamento a1;
    ASSERT_TRUE(ExecutarBackupArquivos("{PASTA}", "DOCS", P / "origem/docs", P / "pastas", false,
                                       {}, 0, "", "", true, Relogio, P / "history.ini", {true, {}},
                                       {}, &a1, execucao))
        << a1.Erro;
    GravarBytes(P / "origem/docs/a.txt", "mudou");
    TOpcoesVerificacao verificacao{true, [&](const std::string& ACopia) {
                                     GravarBytes(fs::path(ACopia) / dano.Caminho, dano.Conteudo);
                                   }};
    Relogio.Definir(CriarDataHora(2026, 12, Dia++, Hora, 0, 0));
    TAndamento a2;
    EXPECT_FALSE(ExecutarBackupArquivos("{PASTA}", "DOCS", P / "origem/docs", P / "pastas", false,
                                        {}, 0, "", "", true, Relogio, P / "history.ini",
                                        verificacao, {}, &a2, execucao));
    EXPECT_EQ(a2.TipoExecucao, "Incremental");
    EXPECT_NE(a2.Erro.find(dano.Caminho == NOME_MANIFESTO ? "manifesto" : "docs/a.txt"),
              std::string::npos)
        << a2.Erro;
    const TDataHora d = Relogio.Agora();
    char nome[64];
    std::snprintf(nome, sizeof nome, "DOCS_%04d%02d%02d_%02d0000", d.Ano, d.Mes, d.Dia, d.Hora);
    EXPECT_FALSE(fs::exists(P / ("pastas/" + std::string(nome))));
    const auto indice = LerIndice(CaminhoIndice(P / "history.ini", "{PASTA}", TIndice::Ultima));
    ASSERT_TRUE(indice);
    EXPECT_NE(NomeCopiaManifesto(*indice, false), nome);
  }
}

// A source named as the manifest, at the top of the copy, is passed over
// and said: it could otherwise stand in for the manifest. In a folder copy
// it comes to the top as a file given by itself, as a folder of that name
// (with what is under it), or from a folder given with a final "/".
TEST_F(ExecucaoIncremental, OrigemComONomeDoManifestoIgnorada) {
  const std::string forjado = "velmarith-manifesto 1\nforjado\n";
  GravarBytes(P / "origem/.velmarith-manifesto", forjado);
  TAndamento andamento;
  const std::string c = Executar(TTipoExecucao::Completa, 0, &andamento,
                                 (P / "origem/docs") + "|" + (P / "origem/.velmarith-manifesto"));
  EXPECT_NE(andamento.Avisos.find(".velmarith-manifesto"), std::string::npos) << andamento.Avisos;
  const auto m = Manifesto(c);
  EXPECT_EQ(Copias(m).count(".velmarith-manifesto"), 0u);
  EXPECT_EQ(m.Tarefa, "DOCS");

  fs::create_directories(P / "pasta/.velmarith-manifesto");
  GravarBytes(P / "pasta/.velmarith-manifesto/x", "x");
  fs::create_directories(P / "barra");
  GravarBytes(P / "barra/.velmarith-manifesto", forjado);
  GravarBytes(P / "barra/y.txt", "y");
  const std::string casos[] = {P / "origem/.velmarith-manifesto", P / "pasta/.velmarith-manifesto",
                               (P / "barra") + "/"};
  for (const auto& origem : casos) {
    SCOPED_TRACE(origem);
    Relogio.Definir(CriarDataHora(2026, 12, Dia++, Hora, 0, 0));
    TExecucaoArquivo execucao;
    execucao.Tipo = TTipoExecucao::Incremental;
    TAndamento a;
    EXPECT_TRUE(ExecutarBackupArquivos("{PASTA}", "DOCS", (P / "origem/docs") + "|" + origem,
                                       P / "pastas", false, {}, 0, "", "", true, Relogio,
                                       P / "history.ini", {true, {}}, {}, &a, execucao))
        << a.Erro;
    EXPECT_NE(a.Avisos.find(".velmarith-manifesto"), std::string::npos) << a.Avisos;
    const TDataHora d = Relogio.Agora();
    char nome[64];
    std::snprintf(nome, sizeof nome, "DOCS_%04d%02d%02d_%02d0000", d.Ano, d.Mes, d.Dia, d.Hora);
    const fs::path copia = fs::path(P / "pastas") / nome;
    ASSERT_TRUE(fs::is_regular_file(copia / NOME_MANIFESTO));
    const auto lido = LerManifesto(testes::LerBytes(copia / NOME_MANIFESTO));
    EXPECT_EQ(lido.Tarefa, "DOCS");
    for (const auto& item : lido.Itens) EXPECT_FALSE(item.Caminho.starts_with(NOME_MANIFESTO));
    EXPECT_FALSE(fs::exists(copia / ".velmarith-manifesto/x"));
  }
}

// Incremental needs time-stamped copies (archives or folders): names
// without a stamp are refused with the reason.
TEST_F(ExecucaoIncremental, RecusadaSemMarcaDeTempo) {
  for (const bool compactar : {true, false}) {
    TAndamento andamento;
    TExecucaoArquivo execucao;
    execucao.Tipo = TTipoExecucao::Diferencial;
    EXPECT_FALSE(ExecutarBackupArquivos("{ID}", "DOCS", P / "origem/docs", P / "destino", compactar,
                                        {}, 0, "", "", false, Relogio, P / "history.ini", {}, {},
                                        &andamento, execucao));
    EXPECT_NE(andamento.Erro.find("marca de tempo"), std::string::npos) << andamento.Erro;
    EXPECT_FALSE(fs::exists(P / "destino/DOCS")) << "nothing copied";
  }
}

// Folder copies: the index lost is rebuilt from the newest folder's
// manifest (a manifest there that is a link is no manifest), and keeping
// the last 2 points never removes the full or a copy they name.
TEST_F(ExecucaoIncremental, PastaIndicePerdidoEPodaMantemACadeia) {
  const std::string destino = P / "pastas";
  int n = 0;
  auto executar = [&](TTipoExecucao ATipo) {
    Relogio.Definir(CriarDataHora(2026, 12, Dia++, Hora, 0, 0));
    TExecucaoArquivo execucao;
    execucao.Tipo = ATipo;
    TAndamento a;
    EXPECT_TRUE(ExecutarBackupArquivos("{PASTA}", "DOCS", P / "origem/docs", destino, false, {}, 2,
                                       "", "", true, Relogio, P / "history.ini", {}, {}, &a,
                                       execucao))
        << a.Erro;
    const TDataHora d = Relogio.Agora();
    char nome[64];
    std::snprintf(nome, sizeof nome, "DOCS_%04d%02d%02d_%02d0000", d.Ano, d.Mes, d.Dia, d.Hora);
    GravarBytes(P / "origem/docs/a.txt", "versão " + std::to_string(++n));
    return std::make_pair(std::string(nome), a.TipoExecucao);
  };
  const auto [c1, t1] = executar(TTipoExecucao::Incremental);
  EXPECT_EQ(t1, "Completa");
  const std::string indices =
      fs::path(CaminhoIndice(P / "history.ini", "{PASTA}", TIndice::Ultima)).parent_path();
  fs::remove_all(indices);
  const auto [c2, t2] = executar(TTipoExecucao::Incremental);
  EXPECT_EQ(t2, "Incremental") << "rebuilt from " << c1;
  fs::remove_all(indices);
  // The newest copy's manifest moved out and put back as a link to it,
  // the full's gone: the link is passed over, so no copy gives the index
  // and the run is full (following it would make an increment).
  const fs::path m2 = fs::path(destino) / c2 / NOME_MANIFESTO;
  fs::rename(m2, P / "fora");
  fs::create_symlink(P / "fora", m2);
  fs::remove(fs::path(destino) / c1 / NOME_MANIFESTO);
  const auto [c3, t3] = executar(TTipoExecucao::Incremental);
  EXPECT_EQ(t3, "Completa");
  // The link out again, or the pruning would keep c2 and the copies before
  // it as of an unreadable manifest.
  fs::remove(m2);
  const auto [c4, t4] = executar(TTipoExecucao::Incremental);
  const auto [c5, t5] = executar(TTipoExecucao::Diferencial);
  EXPECT_EQ(t4, "Incremental");
  EXPECT_EQ(t5, "Diferencial");
  std::set<std::string> restantes;
  for (const auto& e : fs::directory_iterator(destino)) restantes.insert(e.path().filename());
  // c4 and c5 kept; c3, their full, with them.
  EXPECT_EQ(restantes, (std::set<std::string>{c3, c4, c5}));
  const auto m5 = LerManifesto(testes::LerBytes(fs::path(destino) / c5 / NOME_MANIFESTO));
  EXPECT_EQ(Copias(m5)["docs/sub/b.txt"], c3);
  EXPECT_EQ(Copias(m5)["docs/a.txt"], ".");
  EXPECT_EQ(testes::LerBytes(fs::path(destino) / c5 / "docs/a.txt"), "versão 4");
  EXPECT_FALSE(fs::exists(fs::path(destino) / c5 / "docs/sub/b.txt"));
}

// A file rewritten the whole time the run reads it is left out of the copy
// and of its manifest and index, so the next run takes it again rather than
// taking it for unchanged.
TEST_F(ExecucaoIncremental, ArquivoAlteradoDuranteAExecucaoNaoFicaComoInalterado) {
  constexpr size_t BLOCO = 64 << 10, BLOCOS = 256;
  const std::string vivo = P / "origem/docs/vivo.log";
  GravarBytes(vivo, std::string(BLOCO * BLOCOS, 'x'));
  const std::string c1 = Executar(TTipoExecucao::Incremental);
  ASSERT_EQ(Copias(Manifesto(c1))["docs/vivo.log"], ".");
  std::atomic<bool> parar{false};
  std::atomic<unsigned> escritos{0};
  std::thread escritor([&] {
    const int fd = ::open(vivo.c_str(), O_WRONLY);
    for (unsigned versao = 1; !parar; ++versao) {
      const std::string bloco(BLOCO, static_cast<char>('a' + versao % 26));
      for (size_t b = 0; b < BLOCOS && !parar; ++b, ++escritos)
        ASSERT_EQ(::pwrite(fd, bloco.data(), BLOCO, static_cast<off_t>(b * BLOCO)),
                  static_cast<ssize_t>(BLOCO));
    }
    ::close(fd);
  });
  // Changed before the run looks at it: a file changed only after it was
  // walked keeps its old status in the manifest, which the next run tells
  // apart anyway.
  ASSERT_TRUE(testes::AguardarCondicao([&] { return escritos > 0; }));
  TAndamento andamento;
  const std::string c2 = Executar(TTipoExecucao::Incremental, 0, &andamento);
  parar = true;
  escritor.join();
  EXPECT_NE(andamento.Avisos.find("vivo.log"), std::string::npos) << andamento.Avisos;
  EXPECT_EQ(Copias(Manifesto(c2)).count("docs/vivo.log"), 0u);
  const auto indice = LerIndice(CaminhoIndice(P / "history.ini", "{ID}", TIndice::Ultima));
  ASSERT_TRUE(indice);
  EXPECT_EQ(Copias(*indice).count("docs/vivo.log"), 0u);
  const std::string c3 = Executar(TTipoExecucao::Incremental);
  EXPECT_EQ(Copias(Manifesto(c3))["docs/vivo.log"], ".");
  EXPECT_TRUE(Arquivos(c3).contains("docs/vivo.log"));
}

}  // namespace
}  // namespace velmarith
