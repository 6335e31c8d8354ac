// The service picker and the service events of the file task editor, over
// real LSB init scripts that the tests install and remove.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

#include "AbaEventosTarefa.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServicoInitTeste.h"
#include "ApoioQt.h"
#include "Comum/untUtil.h"
#include "Controles.h"
#include "untManListaServico.h"
#include "untManTarefaArquivo.h"

namespace velmarith {
namespace {

using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::TMensagem;
using testes::TServicoInitTeste;

plataforma::TOpcoesControleServicos ScriptsInit() {
  plataforma::TOpcoesControleServicos opcoes;
  opcoes.Sistema = plataforma::TOpcoesControleServicos::TSistema::ScriptsInit;
  return opcoes;
}

QStringList Coluna(const QAbstractItemModel* AModelo, int AColuna) {
  QStringList valores;
  for (int i = 0; i < AModelo->rowCount(); ++i)
    valores << AModelo->index(i, AColuna).data().toString();
  return valores;
}

class FrmManListaServico : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FLigado = new TServicoInitTeste;
    FParado = new TServicoInitTeste;
    FLigado->Iniciar();
  }
  static void TearDownTestSuite() {
    delete FLigado;
    delete FParado;
  }
  static QString Q(const std::string& ATexto) { return QString::fromStdString(ATexto); }
  static TServicoInitTeste* FLigado;
  static TServicoInitTeste* FParado;
};
TServicoInitTeste* FrmManListaServico::FLigado = nullptr;
TServicoInitTeste* FrmManListaServico::FParado = nullptr;

TEST_F(FrmManListaServico, ListaServicosPeloNomeDeExibicaoComSeusEstados) {
  TfrmManListaServico picker(ScriptsInit());
  picker.CarregarServicos();
  const QStringList nomes = Coluna(picker.cdsDados, 0);
  ASSERT_GE(nomes.size(), 2);
  for (qsizetype i = 1; i < nomes.size(); ++i)
    EXPECT_LE(nomes[i - 1].compare(nomes[i], Qt::CaseInsensitive), 0) << nomes[i].toStdString();

  const QStringList servicos = Coluna(picker.cdsDados, 1);
  for (const auto& [servico, estado] :
       {std::pair{FLigado, "Em execução"}, std::pair{FParado, "Parado"}}) {
    const qsizetype linha = servicos.indexOf(Q(servico->Nome()));
    ASSERT_GE(linha, 0);
    EXPECT_EQ(nomes[linha], Q(servico->Descricao()));
    EXPECT_EQ(Coluna(picker.cdsDados, 2)[linha], QString::fromUtf8(estado));
  }
  // No row is chosen for the user.
  EXPECT_FALSE(picker.grade->selectionModel()->hasSelection());
  EXPECT_EQ(picker.LinhaEscolhida(), -1);
}

// The keyboard: the focus starts in the name filter with no row chosen;
// Enter takes the one row the filters leave, or the selected row, and does
// nothing while several rows are shown and none is selected. Letters typed
// in the grid go to the name filter, not to the grid's own search.
TEST_F(FrmManListaServico, TecladoEnterSoLevaAUnicaLinhaOuASelecionada) {
  TfrmManListaServico picker(ScriptsInit());
  std::string escolhido;
  const QString comum = QStringLiteral("Servico de teste velmarith-teste");
  AoAbrirModal<TfrmManListaServico>([&](TfrmManListaServico* P) {
    EXPECT_EQ(P->focusWidget(), P->edtFiltros[0]);
    EXPECT_FALSE(P->grade->selectionModel()->hasSelection());
    EXPECT_FALSE(P->btnConfirmar->isEnabled());
    QTest::keyClick(P->edtFiltros[0], Qt::Key_Return);
    EXPECT_TRUE(P->isVisible()) << "Enter with no choice closed the picker";
    testes::Digitar(P->edtFiltros[0], comum);
    ASSERT_GE(P->filtro->rowCount(), 2);
    QTest::keyClick(P->edtFiltros[0], Qt::Key_Return);
    EXPECT_TRUE(P->isVisible()) << "Enter among several rows closed the picker";
    testes::Digitar(P->edtFiltros[0], Q(FParado->Descricao()).mid(comum.size()));
    ASSERT_EQ(P->filtro->rowCount(), 1);
    EXPECT_TRUE(P->btnConfirmar->isEnabled());
    QTest::keyClick(P->edtFiltros[0], Qt::Key_Return);
  });
  ASSERT_TRUE(picker.Executar(escolhido));
  EXPECT_EQ(escolhido, FParado->Nome());

  AoAbrirModal<TfrmManListaServico>([&](TfrmManListaServico* P) {
    P->grade->setFocus();
    testes::Digitar(P->grade, comum);
    EXPECT_EQ(P->edtFiltros[0]->text(), comum);
    EXPECT_EQ(P->focusWidget(), P->edtFiltros[0]);
    const int linha = static_cast<int>(Coluna(P->filtro, 1).indexOf(Q(FLigado->Nome())));
    ASSERT_GE(linha, 0);
    P->grade->setFocus();
    P->grade->selectRow(linha);
    QTest::keyClick(P->grade, Qt::Key_Return);
  });
  ASSERT_TRUE(picker.Executar(escolhido));
  EXPECT_EQ(escolhido, FLigado->Nome());
}

// Each filter cell narrows its own column; "Confirmar" returns the key name
// of the focused row among those shown, "Cancelar" nothing.
TEST_F(FrmManListaServico, FiltroEstreitaEConfirmarDevolveONomeChave) {
  TfrmManListaServico picker(ScriptsInit());
  std::string escolhido = "antes";
  AoAbrirModal<TfrmManListaServico>([&](TfrmManListaServico* P) {
    P->edtFiltros[0]->setText("servico de TESTE " + Q(FParado->Nome()).left(10));
    EXPECT_GE(P->filtro->rowCount(), 2);
    P->edtFiltros[2]->setText("parado");
    EXPECT_TRUE(Coluna(P->filtro, 1).contains(Q(FParado->Nome())));
    EXPECT_FALSE(Coluna(P->filtro, 1).contains(Q(FLigado->Nome())));
    P->edtFiltros[2]->clear();
    P->edtFiltros[1]->setText(Q(FLigado->Nome()));
    ASSERT_EQ(P->filtro->rowCount(), 1);
    testes::Capturar(P, "frmManListaServico");
    P->btnConfirmar->click();
  });
  EXPECT_TRUE(picker.Executar(escolhido));
  EXPECT_EQ(escolhido, FLigado->Nome());

  AoAbrirModal<TfrmManListaServico>([](TfrmManListaServico* P) { P->btnCancelar->click(); });
  EXPECT_FALSE(picker.Executar(escolhido));
  EXPECT_EQ(escolhido, "");
}

// Rows are as tall as their text at the columns' real width: one line for a
// short name, two or three for the long one that wraps, and seven services
// fit without a scroll bar.
TEST(FrmManListaServicoLinhas, LinhasCabemNoTextoENadaMais) {
  TfrmManListaServico picker;
  const QString longo =
      QStringLiteral("LSB: Start and stop the database server daemon of the accounting system");
  for (int i = 0; i < 7; ++i) {
    QList<QStandardItem*> celulas;
    for (const QString& texto : {i == 3 ? longo : QStringLiteral("Servi\u00e7o %1").arg(i),
                                 QStringLiteral("servico%1").arg(i), QStringLiteral("Parado")})
      celulas << new QStandardItem(texto);
    picker.cdsDados->appendRow(celulas);
  }
  picker.grade->AjustarLinhas();  // as loading does, before the dialog is shown
  picker.show();
  testes::ProcessarEventos(50);
  const int linha = picker.grade->fontMetrics().lineSpacing();
  for (int i = 0; i < 7; ++i) {
    const int altura = picker.grade->rowHeight(i);
    EXPECT_LE(altura, (i == 3 ? 3 : 1) * linha + 12) << "row " << i;
    EXPECT_GE(altura, (i == 3 ? 2 : 1) * linha) << "row " << i;
  }
  EXPECT_FALSE(picker.grade->verticalScrollBar()->isVisible());
  testes::Capturar(&picker, "frmManListaServico_linhas");
}

// A service chosen by its display name is stored by its key name, in the
// list of the command that asked.
TEST_F(FrmManListaServico, EventosDeServicoGuardamONomeChave) {
  testes::TPastaTemporaria pasta;
  TfrmManTarefaArquivo editor(pasta.Caminho(), ScriptsInit());
  editor.Carregar(TvmUtil::CreateGuid());
  const auto escolher = [](TServicoInitTeste* AServico) {
    AoAbrirModal<TfrmManListaServico>([AServico](TfrmManListaServico* P) {
      P->edtFiltros[0]->setText(Q(AServico->Descricao()));
      P->btnConfirmar->click();
    });
  };
  escolher(FParado);
  editor.gpbEventosPreBackup->btnIniciarServico->trigger();
  escolher(FLigado);
  editor.gpbEventosPosBackup->btnPararServico->trigger();
  AoAbrirModal<TfrmManListaServico>([](TfrmManListaServico* P) { P->btnCancelar->click(); });
  editor.gpbEventosPosBackup->btnIniciarServico->trigger();

  EXPECT_EQ(editor.gpbEventosPreBackup->Eventos(),
            std::vector<std::string>{"START_SERVICE," + FParado->Nome()});
  EXPECT_EQ(editor.gpbEventosPosBackup->Eventos(),
            std::vector<std::string>{"STOP_SERVICE," + FLigado->Nome()});
}

TEST_F(FrmManListaServico, ErroDoControleDeServicosApareceENaoAcrescentaEvento) {
  plataforma::TOpcoesControleServicos semSistema;
  semSistema.Sistema = plataforma::TOpcoesControleServicos::TSistema::Systemd;
  semSistema.EnderecoBarramento = "unix:path=/nonexistent/velmarith-bus";
  testes::TPastaTemporaria pasta;
  TfrmManTarefaArquivo editor(pasta.Caminho(), semSistema);
  editor.Carregar(TvmUtil::CreateGuid());
  TMensagem mensagem;
  AoAbrirMensagem(mensagem);
  editor.gpbEventosPreBackup->btnIniciarServico->trigger();
  EXPECT_TRUE(mensagem.Mostrada);
  EXPECT_EQ(mensagem.Icone, QMessageBox::Critical);
  EXPECT_FALSE(mensagem.Texto.isEmpty());
  EXPECT_TRUE(editor.gpbEventosPreBackup->Eventos().empty());
}

}  // namespace
}  // namespace velmarith
