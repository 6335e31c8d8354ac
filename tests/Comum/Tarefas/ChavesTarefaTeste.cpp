// A tarefas.ini written before the newer keys existed (compactar_criptografia,
// verificar_conteudo, email_sucesso, testar_restauracao, remoto_*,
// recuperar_perdidas), read by the manager's reader and by the service's
// reads: every value as written, every missing key at its default.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Apoio/PastaTemporaria.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/ChavesTarefa.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"

namespace velmarith {
namespace {

// Windows-1252 bytes and CRLF, as the older editors left the file. {B} is
// a database task, {A} a file task, {M} a database task with only its
// name, kind and schedule, {P} one with ports the service cannot use.
std::string ArquivoAntigo() {
  // The passwords are scrambled with EncodeString when the text is built, so the readers must
  // descramble them. {P} and {Q} have no tipo or nome_tarefa and are read only through the
  // service's reads.
  return "[{B}]\r\n"
         "tipo=Banco de dados\r\n"
         "nome_tarefa=Vendas diárias\r\n"
         "servidor=db.local\r\n"
         "porta=3307\r\n"
         "usuario=copia\r\n"
         "senha=" +
         TvmUtil::EncodeString("s3gr3do") +
         "\r\n"
         "banco=vendas\r\n"
         "dia_semana=;1,3,5\r\n"
         "horario=22:30:00\r\n"
         "destino=/srv/copias/vendas\r\n"
         "manter=7\r\n"
         "compactar=Sim\r\n"
         "compactar_senha=" +
         TvmUtil::EncodeString("zip#1") +
         "\r\n"
         "utilizar_marca_tempo=Não\r\n"
         "\r\n"
         "[{A}]\r\n"
         "tipo=Arquivo\r\n"
         "nome_tarefa=Documentos\r\n"
         "origem=/home/ana/docs|/home/ana/a, b\r\n"
         "eventos_pre_backup=STOP_SERVICE,cups|EXEC,/opt/antes.sh\r\n"
         "eventos_pos_backup=START_SERVICE,cups\r\n"
         "dia_semana=;0,6\r\n"
         "horario=08:00:00\r\n"
         "destino=/srv/copias/docs\r\n"
         "manter=3\r\n"
         "compactar=Não\r\n"
         "compactar_senha=\r\n"
         "utilizar_marca_tempo=Sim\r\n"
         "\r\n"
         "[{M}]\r\n"
         "tipo=Banco de dados\r\n"
         "nome_tarefa=Mínima\r\n"
         "dia_semana=;2\r\n"
         "\r\n"
         "[{P}]\r\n"
         "porta=abc\r\n"
         "manter=99999999999\r\n"
         "\r\n"
         "[{Q}]\r\n"
         "porta=\r\n"
         "manter=0x10\r\n";
}

class ArquivoTarefasAntigo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The UTF-8 literal is converted to Windows-1252 and written as raw bytes, so the readers face
    // the old encoding rather than UTF-8.
    testes::GravarBytes(FPasta / "tarefas.ini", Utf8ParaWindows1252(ArquivoAntigo()));
  }
  // Each call opens a new TIniFile on the file, so no reader state carries over between reads.
  TIniFile Ini() const { return TIniFile(FPasta / "tarefas.ini"); }

 private:
  // One temporary folder per fixture instance, alive for the whole test.
  testes::TPastaTemporaria FPasta;
};

TEST_F(ArquivoTarefasAntigo, EditorLeTarefaBancoComPadroesDasChavesNovas) {
  const TDadosTarefaBanco t = LerTarefaBanco(Ini(), "{B}");
  EXPECT_EQ(t.NomeTarefa, "Vendas diárias");
  EXPECT_EQ(t.Servidor, "db.local");
  EXPECT_EQ(t.Porta, "3307");
  EXPECT_EQ(t.Usuario, "copia");
  EXPECT_EQ(t.Senha, "s3gr3do");
  EXPECT_EQ(t.Banco, "vendas");
  const TAgendamento& a = t.Agendamento;
  // ";1,3,5" gives seven flags with positions 1, 3 and 5 set; the leading ";" contributes no day.
  EXPECT_EQ(a.Dias, (TDiasSemana{false, true, false, true, false, true, false}));
  EXPECT_EQ(a.Horario, "22:30:00");
  EXPECT_EQ(a.Destino, "/srv/copias/vendas");
  EXPECT_EQ(a.Manter, "7");
  EXPECT_TRUE(a.Compactar);
  EXPECT_EQ(a.SenhaZip, "zip#1");
  EXPECT_FALSE(a.UtilizarMarcaTempo);
  // The keys the file does not have.
  EXPECT_EQ(a.CriptografiaZip, TCriptografiaZip::Tradicional);
  EXPECT_FALSE(a.EmailSucesso);
  EXPECT_FALSE(a.RecuperarPerdidas);
  EXPECT_FALSE(t.TestarRestauracao);
  EXPECT_FALSE(t.Remoto.Ativo());
  EXPECT_EQ(t.Remoto.Protocolo, TProtocoloRemoto::Nenhum);
  EXPECT_FALSE(t.RemotoNoArquivo);
}

TEST_F(ArquivoTarefasAntigo, EditorLeTarefaArquivoComPadroesDasChavesNovas) {
  const TDadosTarefaArquivo t = LerTarefaArquivo(Ini(), "{A}");
  EXPECT_EQ(t.NomeTarefa, "Documentos");
  // origem splits on "|" only, so the comma and blank inside the second path stay part of it. The
  // events split the same way and keep their comma-separated kind and argument.
  EXPECT_EQ(t.Origem, (std::vector<std::string>{"/home/ana/docs", "/home/ana/a, b"}));
  EXPECT_EQ(t.EventosPreBackup,
            (std::vector<std::string>{"STOP_SERVICE,cups", "EXEC,/opt/antes.sh"}));
  EXPECT_EQ(t.EventosPosBackup, (std::vector<std::string>{"START_SERVICE,cups"}));
  const TAgendamento& a = t.Agendamento;
  // ";0,6" sets the first and last of the seven flags.
  EXPECT_EQ(a.Dias, (TDiasSemana{true, false, false, false, false, false, true}));
  EXPECT_EQ(a.Horario, "08:00:00");
  EXPECT_EQ(a.Destino, "/srv/copias/docs");
  EXPECT_EQ(a.Manter, "3");
  EXPECT_FALSE(a.Compactar);
  EXPECT_EQ(a.SenhaZip, "");
  EXPECT_TRUE(a.UtilizarMarcaTempo);
  EXPECT_EQ(a.CriptografiaZip, TCriptografiaZip::Tradicional);
  EXPECT_FALSE(a.EmailSucesso);
  EXPECT_FALSE(a.RecuperarPerdidas);
  EXPECT_FALSE(t.VerificarConteudo);
  EXPECT_FALSE(t.Remoto.Ativo());
  EXPECT_FALSE(t.RemotoNoArquivo);
}

// The editors' defaults for a section that holds almost nothing.
TEST_F(ArquivoTarefasAntigo, EditorLeSecaoMinimaComOsPadroesDaTabela) {
  // A section with only a name, kind and dia_semana: every other field takes the editors' default.
  const TDadosTarefaBanco t = LerTarefaBanco(Ini(), "{M}");
  EXPECT_EQ(t.NomeTarefa, "Mínima");
  EXPECT_EQ(t.Servidor, "");
  EXPECT_EQ(t.Porta, "");
  EXPECT_EQ(t.Usuario, "");
  EXPECT_EQ(t.Senha, "");
  EXPECT_EQ(t.Banco, "");
  // The three-element initializer leaves the remaining four flags false, so ";2" sets only index
  // 2.
  EXPECT_EQ(t.Agendamento.Dias, (TDiasSemana{false, false, true}));
  // The editors' defaults are horario "00:00:00", Manter "0", compaction off and the timestamp on.
  EXPECT_EQ(t.Agendamento.Horario, "00:00:00");
  EXPECT_EQ(t.Agendamento.Destino, "");
  EXPECT_EQ(t.Agendamento.Manter, "0");
  EXPECT_FALSE(t.Agendamento.Compactar);
  EXPECT_TRUE(t.Agendamento.UtilizarMarcaTempo);
}

// The service's reads of the same file: its own defaults for horario and
// porta, integers as ReadInteger reads them.
TEST_F(ArquivoTarefasAntigo, ServicoLeAsMesmasChavesComSeusPadroes) {
  // Secoes lists the sections in file order, including those that lack tipo.
  const TIniFile ini = Ini();
  std::vector<std::string> nomes;
  for (const TSecaoIni& secao : ini.Secoes()) nomes.push_back(secao.Nome());
  ASSERT_EQ(nomes, (std::vector<std::string>{"{B}", "{A}", "{M}", "{P}", "{Q}"}));
  const auto secoes = ini.Secoes();

  // TLeitorTarefa returns raw text, so the passwords stay scrambled until DecodeString.
  const TLeitorTarefa b(secoes[0]);
  EXPECT_EQ(b.Texto(CHAVE_TIPO), "Banco de dados");
  EXPECT_EQ(b.Texto(CHAVE_NOME_TAREFA), "Vendas diárias");
  EXPECT_EQ(b.Texto(CHAVE_DIA_SEMANA), ";1,3,5");
  EXPECT_EQ(b.Texto(CHAVE_HORARIO, HORARIO_PADRAO_SERVICO), "22:30:00");
  EXPECT_EQ(b.Inteiro(CHAVE_PORTA, PORTA_PADRAO_SERVICO), 3307);
  EXPECT_EQ(b.Inteiro(CHAVE_MANTER, 0), 7);
  EXPECT_TRUE(b.SimNao(CHAVE_COMPACTAR));
  EXPECT_EQ(TvmUtil::DecodeString(b.Texto(CHAVE_COMPACTAR_SENHA)), "zip#1");
  EXPECT_EQ(TvmUtil::DecodeString(b.Texto(CHAVE_SENHA)), "s3gr3do");
  EXPECT_FALSE(b.SimNao(CHAVE_UTILIZAR_MARCA_TEMPO));
  // Missing keys read as empty text and SimNao gives false.
  EXPECT_EQ(b.Texto(CHAVE_COMPACTAR_CRIPTOGRAFIA), "");
  EXPECT_FALSE(b.SimNao(CHAVE_TESTAR_RESTAURACAO));
  EXPECT_FALSE(b.SimNao(CHAVE_EMAIL_SUCESSO_TAREFA));
  EXPECT_FALSE(b.SimNao(CHAVE_RECUPERAR_PERDIDAS_TAREFA));
  EXPECT_FALSE(b.Remoto().Ativo());

  const TLeitorTarefa a(secoes[1]);
  EXPECT_EQ(a.Texto(CHAVE_ORIGEM), "/home/ana/docs|/home/ana/a, b");
  EXPECT_EQ(a.Texto(CHAVE_EVENTOS_PRE_BACKUP), "STOP_SERVICE,cups|EXEC,/opt/antes.sh");
  EXPECT_TRUE(a.SimNao(CHAVE_UTILIZAR_MARCA_TEMPO));
  EXPECT_FALSE(a.SimNao(CHAVE_COMPACTAR));
  EXPECT_FALSE(a.SimNao(CHAVE_VERIFICAR_CONTEUDO_TAREFA));

  const TLeitorTarefa m(secoes[2]);
  // Given HORARIO_PADRAO_SERVICO, a missing horario gives "00:00". Without a default argument,
  // Texto gives the editors' "00:00:00".
  EXPECT_EQ(m.Texto(CHAVE_HORARIO, HORARIO_PADRAO_SERVICO), "00:00");  // not the editor's
  EXPECT_EQ(m.Texto(CHAVE_HORARIO), "00:00:00");
  // A missing porta falls back to PORTA_PADRAO_SERVICO, which is 3306 here.
  EXPECT_EQ(m.Inteiro(CHAVE_PORTA, PORTA_PADRAO_SERVICO), 3306);
  EXPECT_EQ(m.Inteiro(CHAVE_MANTER, 0), 0);
  EXPECT_TRUE(m.SimNao(CHAVE_UTILIZAR_MARCA_TEMPO));
  EXPECT_EQ(m.Texto(CHAVE_DESTINO), "");

  const TLeitorTarefa p(secoes[3]);
  // Inteiro returns the given default when the text is not a number, is empty, or does not fit an
  // int. A "0x" prefix is read as hexadecimal, so "0x10" gives 16.
  EXPECT_EQ(p.Inteiro(CHAVE_PORTA, PORTA_PADRAO_SERVICO), 3306);  // not a number
  EXPECT_EQ(p.Inteiro(CHAVE_MANTER, 0), 0);                       // beyond int
  const TLeitorTarefa q(secoes[4]);
  EXPECT_EQ(q.Inteiro(CHAVE_PORTA, PORTA_PADRAO_SERVICO), 3306);  // empty
  EXPECT_EQ(q.Inteiro(CHAVE_MANTER, 0), 16);                      // hexadecimal, as ever
}

// The editors write the keys in the table's order (the off-site keys in
// between belong to DestinoRemoto).
TEST(ChavesTarefa, EditoresGravamNaOrdemDaTabela) {
  // ordem keeps the written keys in the order written, leaving out every key that starts with
  // "remoto_".
  const auto ordem = [](const TValoresSecao& AValores) {
    std::vector<std::string> chaves;
    for (const auto& [chave, valor] : AValores)
      if (chave.rfind("remoto_", 0) != 0) chaves.push_back(chave);
    return chaves;
  };
  // daTabela rebuilds the same keys in CHAVES_TAREFA's order and drops any key the table lacks. It
  // equals ordem's result only if the editor wrote table keys alone, in table order.
  const auto daTabela = [](const std::vector<std::string>& AChaves) {
    std::vector<std::string> chaves;
    for (const TChaveTarefa& c : CHAVES_TAREFA)
      if (std::find(AChaves.begin(), AChaves.end(), c.Nome) != AChaves.end())
        chaves.push_back(c.Nome);
    return chaves;
  };
  // Setting off-site protocols, an incremental run and retention counts makes the editors write
  // their optional keys too; with defaults these keys would be left out, as the next test shows.
  TDadosTarefaBanco banco;
  banco.Remoto.Protocolo = TProtocoloRemoto::Sftp;
  banco.Agendamento.Retencao.Diarias = 7;
  TDadosTarefaArquivo arquivo;
  arquivo.Remoto.Protocolo = TProtocoloRemoto::S3;
  arquivo.Execucao.Tipo = TTipoExecucao::Incremental;
  arquivo.Agendamento.Retencao.Mensais = 12;
  for (const auto& chaves :
       {ordem(ValoresTarefaBanco(banco)), ordem(ValoresTarefaArquivo(arquivo))})
    EXPECT_EQ(chaves, daTabela(chaves));
  // Every key the table has is written by one of the editors.
  for (const TChaveTarefa& c : CHAVES_TAREFA) {
    const auto b = ordem(ValoresTarefaBanco(banco)), a = ordem(ValoresTarefaArquivo(arquivo));
    EXPECT_TRUE(std::find(b.begin(), b.end(), c.Nome) != b.end() ||
                std::find(a.begin(), a.end(), c.Nome) != a.end())
        << c.Nome;
  }
}

// The kind of run and retention by age are written only when set or already
// in the section: a task of an older version keeps its bytes; one switched
// back to the defaults writes them, so the change reaches the file.
TEST(ChavesTarefa, ExecucaoERetencaoSoQuandoDefinidasOuJaNoArquivo) {
  // tem reports whether a key appears anywhere in an editor's output.
  const auto tem = [](const TValoresSecao& AValores, const char* AChave) {
    for (const auto& [chave, valor] : AValores)
      if (chave == AChave) return true;
    return false;
  };
  // A default task writes neither tipo_execucao nor any reter_ key, so the section of an older
  // task keeps its bytes.
  TDadosTarefaArquivo padrao;
  EXPECT_FALSE(tem(ValoresTarefaArquivo(padrao), CHAVE_TIPO_EXECUCAO.Nome));
  EXPECT_FALSE(tem(ValoresTarefaArquivo(padrao), CHAVE_RETER_DIARIAS.Nome));
  // With NoArquivo and RetencaoNoArquivo set, the keys are written even at default values, so
  // switching back to defaults replaces what the file held.
  TDadosTarefaArquivo voltou;
  voltou.Execucao.NoArquivo = true;
  voltou.Agendamento.RetencaoNoArquivo = true;
  EXPECT_TRUE(tem(ValoresTarefaArquivo(voltou), CHAVE_TIPO_EXECUCAO.Nome));
  EXPECT_TRUE(tem(ValoresTarefaArquivo(voltou), CHAVE_RETER_ANUAIS.Nome));

  const std::map<std::string, std::string> secao = {{"tipo_execucao", "Diferencial"},
                                                    {"completa_a_cada", "7"},
                                                    {"completa_dias", ";0,6"},
                                                    {"reter_semanais", "4"}};
  // TLeitorTarefa can also be built from a lookup that takes a key and a default and returns the
  // value. Here the lookup is backed by a map, returning APadrao for keys it lacks.
  const TLeitorTarefa leitor([&](const std::string& AChave, const std::string& APadrao) {
    const auto i = secao.find(AChave);
    return i == secao.end() ? APadrao : i->second;
  });
  const TDadosTarefaArquivo lida = LerTarefaArquivo(leitor, false);
  EXPECT_EQ(lida.Execucao.Tipo, TTipoExecucao::Diferencial);
  EXPECT_EQ(lida.Execucao.CompletaACada, 7);
  EXPECT_TRUE(lida.Execucao.CompletaDias[0] && lida.Execucao.CompletaDias[6]);
  // A section holding run keys marks Execucao.NoArquivo, and reter_semanais alone gives {0, 4, 0,
  // 0} with RetencaoNoArquivo set.
  EXPECT_TRUE(lida.Execucao.NoArquivo);
  EXPECT_EQ(lida.Agendamento.Retencao, (TRetencaoIdade{0, 4, 0, 0}));
  EXPECT_TRUE(lida.Agendamento.RetencaoNoArquivo);
  // LerTipoExecucao matches the stored spelling exactly, so lowercase "incremental" falls back to
  // Completa.
  EXPECT_EQ(LerTipoExecucao("incremental"), TTipoExecucao::Completa);  // exact, as stored
}

}  // namespace
}  // namespace velmarith
