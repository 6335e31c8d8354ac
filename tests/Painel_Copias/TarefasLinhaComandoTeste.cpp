// Tasks made with Tarefas_Copias opened in the manager's editors: shown as
// written, and confirmed unchanged they leave the file byte for byte as it
// was. And the other way: a task the editor wrote, shown by the command line
// and given back to it, stays as the editor wrote it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <filesystem>

#include "AbaEventosTarefa.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaComEntrada.h"
#include "ApoioQt.h"
#include "QuadroAgendamento.h"
#include "untManTarefa.h"
#include "untManTarefaArquivo.h"

namespace velmarith {
namespace {

using testes::AoAbrirModal;
using testes::LerBytes;

// Each test runs a copy of the Tarefas_Copias program placed in the fixture's folder. The task
// file, tarefas.ini, is read and written in that same folder.
class TarefasLinhaComando : public ::testing::Test {
 protected:
  void SetUp() override {
    // copy_file with default options throws if the target exists, so this relies on each fixture
    // instance having its own folder.
    std::filesystem::copy_file(VELMARITH_TAREFAS_COPIAS, FPasta / "Tarefas_Copias");
  }
  testes::TResultadoComando Rodar(std::vector<std::string> AArgumentos,
                                  const std::string& AEntrada = "") {
    // The copied program's path goes first, then the arguments. AEntrada is given to the run as
    // its input.
    AArgumentos.insert(AArgumentos.begin(), FPasta / "Tarefas_Copias");
    return testes::ExecutarComEntrada(AArgumentos, AEntrada);
  }
  std::string Incluir(const std::vector<std::string>& AArgumentos, const std::string& AEntrada) {
    const auto r = Rodar(AArgumentos, AEntrada);
    EXPECT_EQ(r.Codigo, 0) << r.Erro;
    // Only the first output line is kept and used as the section handed to Executar. Without a
    // '\n', find gives npos and the whole output is kept.
    return r.Saida.substr(0, r.Saida.find('\n'));
  }
  std::string Arquivo() const { return FPasta / "tarefas.ini"; }
  testes::TPastaTemporaria FPasta;
};

TEST_F(TarefasLinhaComando, TarefaDeBancoDaLinhaDeComandoAbreEVoltaIgualNoEditor) {
  const std::string secao =
      Incluir({"incluir", "banco", "nome_tarefa=vendas diárias", "servidor=db.local", "porta=3307",
               "usuario=backup", "senha=-", "banco=vendas", "dia_semana=;1,3,5", "horario=8:05",
               "destino=/srv/copias/vendas", "manter=7", "compactar=Sim", "compactar_senha=-",
               "testar_restauracao=Sim", "--sem-conexao"},
              "s3gr3dó\nzip#1\n");
  // This byte snapshot, taken before the editor opens, is what the file must still equal after
  // Confirm.
  const std::string antes = LerBytes(Arquivo());
  TfrmManTarefa editor(FPasta.Caminho());
  // The handler is registered before Executar, since it has to be in place when the editor opens
  // its modal.
  AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) {
    EXPECT_EQ(AEditor->edtNomeTarefa->text(), "VENDAS DIÁRIAS");
    EXPECT_EQ(AEditor->edtSenha->text(), "s3gr3dó");
    EXPECT_EQ(AEditor->edtPorta->text(), "3307");
    // dia_semana=;1,3,5 must leave box 3 checked and box 2 clear. The name given in lower case
    // comes back in upper case.
    EXPECT_TRUE(AEditor->quadro->edtDiasSemana[3]->isChecked());
    EXPECT_FALSE(AEditor->quadro->edtDiasSemana[2]->isChecked());
    EXPECT_EQ(AEditor->quadro->edtHorario->time(), QTime(8, 5));
    EXPECT_EQ(AEditor->quadro->edtSenhaZip->text(), "zip#1");
    EXPECT_TRUE(AEditor->chkTestarRestauracao->isChecked());
    AEditor->btnConfirmar->click();
  });
  editor.Executar(secao);
  EXPECT_EQ(LerBytes(Arquivo()), antes);
}

TEST_F(TarefasLinhaComando, TarefaDeArquivoDaLinhaDeComandoAbreEVoltaIgualNoEditor) {
  const std::string secao =
      Incluir({"incluir", "arquivo", "nome_tarefa=docs", "origem=/home/a|b", "origem=/home/c",
               "eventos_pre_backup=STOP_SERVICE,cups",
               "eventos_pos_backup=EXEC,/opt/depois, com vírgula.sh", "dia_semana=;0",
               "horario=23:59", "destino=/srv/copias", "utilizar_marca_tempo=Não", "manter=1",
               "verificar_conteudo=Sim", "recuperar_perdidas=Sim"},
              "");
  const std::string antes = LerBytes(Arquivo());
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  AoAbrirModal<TfrmManTarefaArquivo>([](TfrmManTarefaArquivo* AEditor) {
    // origem given twice yields two entries, and the '|' inside the first stays part of its path.
    // The post-backup path containing a comma comes back quoted.
    EXPECT_EQ(AEditor->Origem(), (std::vector<std::string>{"/home/a|b", "/home/c"}));
    EXPECT_EQ(AEditor->gpbEventosPosBackup->Eventos(),
              std::vector<std::string>{"EXEC,\"/opt/depois, com vírgula.sh\""});
    // With utilizar_marca_tempo=Não the keep count is expected to be disabled.
    EXPECT_FALSE(AEditor->quadro->edtManter->isEnabled());
    AEditor->btnConfirmar->click();
  });
  editor.Executar(secao);
  EXPECT_EQ(LerBytes(Arquivo()), antes);
}

TEST_F(TarefasLinhaComando, TarefaDoEditorMostradaEDevolvidaFicaComoOEditorGravou) {
  TfrmManTarefa editor(FPasta.Caminho());
  AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) {
    testes::Digitar(AEditor->edtNomeTarefa, "fotos");
    AEditor->AplicarConexao({"db.local", "backup", "s3gr3dó", "fotos", 3307});
    AEditor->quadro->edtDiasSemana[6]->setChecked(true);
    testes::Digitar(AEditor->quadro->edtDestino, "/srv/fotos");
    AEditor->quadro->chkCompactar->setChecked(true);
    testes::Digitar(AEditor->quadro->edtSenhaZip, "Ação!");
    AEditor->btnConfirmar->click();
  });
  // An empty section makes the editor create a new task, which the command line then looks up by
  // the upper-cased name "FOTOS".
  editor.Executar("");
  const std::string antes = LerBytes(Arquivo());
  const auto mostrada = Rodar({"mostrar", "FOTOS"});
  ASSERT_EQ(mostrada.Codigo, 0) << mostrada.Erro;
  // The output of mostrar is fed back as input to alterar --ini. The file must come out byte for
  // byte as the editor wrote it.
  const auto devolvida = Rodar({"alterar", "FOTOS", "--ini"}, mostrada.Saida);
  ASSERT_EQ(devolvida.Codigo, 0) << devolvida.Erro;
  EXPECT_EQ(LerBytes(Arquivo()), antes);
}

}  // namespace
}  // namespace velmarith
