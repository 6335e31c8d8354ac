// Every control of every dialog is reached with Tab and Shift+Tab, in the
// order a user reads the dialog, and the focus comes back to where it began.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "AbaEventosTarefa.h"
#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Comum/untUtil.h"
#include "Controles.h"
#include "QuadroAgendamento.h"
#include "QuadroCopiaExterna.h"
#include "untManListaServico.h"
#include "untManOpcoes.h"
#include "untManTarefa.h"
#include "untManTarefaArquivo.h"

namespace velmarith {
namespace {

// The schedule frame's controls, in reading order.
std::vector<QWidget*> Quadro(TQuadroAgendamento* Q) {
  // The day-of-week boxes come first, in the order the frame's array holds them, and the other
  // seven controls follow.
  std::vector<QWidget*> w(Q->edtDiasSemana.begin(), Q->edtDiasSemana.end());
  w.insert(w.end(), {Q->edtHorario, Q->edtDestino, Q->chkUtilizarMarcaTempo, Q->edtManter,
                     Q->chkCompactar, Q->chkEmailSucesso, Q->chkRecuperarPerdidas});
  return w;
}

// The off-site copy tab's controls that the protocol enables, in reading order.
std::vector<QWidget*> Remoto(TQuadroCopiaExterna* Q, const QString& AProtocolo) {
  // The combo is switched to the protocol before the list is built, so the Tab walk later runs
  // over the frame in that protocol's state.
  Q->cmbProtocolo->setCurrentText(AProtocolo);
  std::vector<QWidget*> w{Q->cmbProtocolo, Q->edtServidor, Q->edtPorta, Q->edtPasta};
  if (AProtocolo == "S3") w.insert(w.end(), {Q->edtBucket, Q->edtRegiao, Q->chkEstiloCaminho});
  w.insert(w.end(), {Q->edtUsuario, Q->edtSenha});
  // With "SFTP" the list is 4 + user and password + key and known-hosts pairs + limit and test, 12
  // controls. With "S3" it is 4 + bucket, region and path style + 2 + the CA pair + 2, 13
  // controls. Any protocol other than "SFTP" gets the CA pair.
  if (AProtocolo == "SFTP")
    w.insert(w.end(), {Q->edtChavePrivada, Q->btnChavePrivada, Q->edtHostsConhecidos,
                       Q->btnHostsConhecidos});
  else
    w.insert(w.end(), {Q->edtCertificadosCa, Q->btnCertificadosCa});
  w.insert(w.end(), {Q->edtLimite, Q->btnTestar});
  return w;
}

// One row of the parameterized suite. Dialogo also becomes the generated test's name.
struct TCaso {
  const char* Dialogo;
  // Builds the dialog; returns it, where Tab starts, and the controls that
  // must be met in this order on the way round.
  std::function<void(std::unique_ptr<QWidget>&, QWidget*&, std::vector<QWidget*>&)> Montar;
};

class OrdemTab : public ::testing::TestWithParam<TCaso> {};

// AEsperados appear in AVisitados in this order (others may lie between).
bool EmOrdem(const std::vector<QWidget*>& AVisitados, const std::vector<QWidget*>& AEsperados) {
  // Each search starts at the previous match. For visited {a, x, b}, expected {a, b} gives true,
  // while {b, a} finds b at 2 and then no a from there, so it gives false. An empty expected list
  // gives true.
  auto pos = AVisitados.begin();
  for (QWidget* w : AEsperados) {
    pos = std::find(pos, AVisitados.end(), w);
    if (pos == AVisitados.end()) return false;
  }
  return true;
}

TEST_P(OrdemTab, TabPercorreTodosOsControlesNaOrdemDeLeituraEShiftTabVolta) {
  std::unique_ptr<QWidget> dialogo;
  QWidget* inicio = nullptr;
  std::vector<QWidget*> esperados;
  // Montar fills all three out-parameters. dialogo takes ownership of the built widget, so it is
  // destroyed when the test ends.
  GetParam().Montar(dialogo, inicio, esperados);
  const auto frente = testes::PercorrerTab(dialogo.get(), inicio);
  // A walk of 80 or more entries is taken as focus never returning to inicio, which turns a stuck
  // loop into a failure.
  ASSERT_LT(frente.size(), 80u) << "the focus never came back";
  EXPECT_TRUE(EmOrdem(frente, esperados));
  // EmOrdem only checks the order. This count also makes a control met twice on the round fail.
  for (QWidget* w : esperados)
    EXPECT_EQ(std::count(frente.begin(), frente.end(), w), 1) << w->metaObject()->className();

  auto tras = testes::PercorrerTab(dialogo.get(), inicio, true);
  ASSERT_LT(tras.size(), 80u);
  // Entry 0 is the starting control in both walks, so it stays in place. Backwards [i, c, b, a]
  // becomes [i, a, b, c], which must equal the forward walk.
  std::reverse(tras.begin() + 1, tras.end());
  EXPECT_EQ(tras, frente);
}

// The last lambda builds the test names: every character that is not a letter or digit becomes
// '_', so "file task, data" gives "file_task__data".
INSTANTIATE_TEST_SUITE_P(
    Dialogos, OrdemTab,
    ::testing::Values(
        TCaso{"file task, data",
              [](auto& D, QWidget*& I, auto& E) {
                auto* e = new TfrmManTarefaArquivo(testes::TPastaTemporaria().Caminho());
                D.reset(e);
                e->Carregar(TvmUtil::CreateGuid());
                // Two rows in the source grid, so the walk passes over a grid that holds data.
                e->cdsDados->appendRow(new QStandardItem(QStringLiteral("/srv/a")));
                e->cdsDados->appendRow(new QStandardItem(QStringLiteral("/srv/b")));
                I = e->edtNomeTarefa;
                E = {e->edtNomeTarefa, e->gradeOrigem, e->btnAdd};
                const auto q = Quadro(e->quadro);
                E.insert(E.end(), q.begin(), q.end());
                E.insert(E.end(), {e->btnConfirmar, e->btnCancelar});
              }},
        TCaso{"file task, events",
              [](auto& D, QWidget*& I, auto& E) {
                auto* e = new TfrmManTarefaArquivo(testes::TPastaTemporaria().Caminho());
                D.reset(e);
                e->Carregar(TvmUtil::CreateGuid());
                // Two pre-backup events are loaded and the second tab is made current, so the walk
                // starts in that grid.
                e->gpbEventosPreBackup->CarregarEventos({"EXEC,/a", "EXEC,/b"});
                e->pgcPrincipal->setCurrentIndex(1);
                I = e->gpbEventosPreBackup->grade;
                E = {e->gpbEventosPreBackup->grade,
                     e->gpbEventosPreBackup->btnAdicionar,
                     e->gpbEventosPosBackup->grade,
                     e->gpbEventosPosBackup->btnAdicionar,
                     e->btnConfirmar,
                     e->btnCancelar};
              }},
        TCaso{"file task, off-site copy over SFTP",
              [](auto& D, QWidget*& I, auto& E) {
                auto* e = new TfrmManTarefaArquivo(testes::TPastaTemporaria().Caminho());
                D.reset(e);
                e->Carregar(TvmUtil::CreateGuid());
                // The off-site tab is made current. The walk starts at its protocol combo, and
                // Confirm and Cancel close the expected list.
                e->pgcPrincipal->setCurrentWidget(e->quadroRemoto);
                E = Remoto(e->quadroRemoto, "SFTP");
                I = E.front();
                E.insert(E.end(), {e->btnConfirmar, e->btnCancelar});
              }},
        TCaso{"database task, off-site copy to S3",
              [](auto& D, QWidget*& I, auto& E) {
                auto* e = new TfrmManTarefa(testes::TPastaTemporaria().Caminho());
                D.reset(e);
                e->Carregar(TvmUtil::CreateGuid());
                e->pgcPrincipal->setCurrentWidget(e->quadroRemoto);
                E = Remoto(e->quadroRemoto, "S3");
                I = E.front();
                E.insert(E.end(), {e->btnConfirmar, e->btnCancelar});
              }},
        TCaso{"database task",
              [](auto& D, QWidget*& I, auto& E) {
                auto* e = new TfrmManTarefa(testes::TPastaTemporaria().Caminho());
                D.reset(e);
                e->Carregar(TvmUtil::CreateGuid());
                I = e->edtNomeTarefa;
                E = {e->edtNomeTarefa, e->cxButton1, e->btnTestarConexao};
                const auto q = Quadro(e->quadro);
                E.insert(E.end(), q.begin(), q.end());
                E.insert(E.end(), {e->btnConfirmar, e->btnCancelar});
              }},
        TCaso{
            "options",
            [](auto& D, QWidget*& I, auto& E) {
              // For the options dialog only four controls are required on the round.
              auto* e = new TfrmManOpcoes(testes::TPastaTemporaria().Caminho());
              D.reset(e);
              I = e->edtIdentificacaoGeral;
              E = {e->edtIdentificacaoGeral, e->edtDestinatarios, e->btnConfirmar, e->btnCancelar};
            }},
        TCaso{"service picker",
              [](auto& D, QWidget*& I, auto& E) {
                auto* e = new TfrmManListaServico();
                D.reset(e);
                // One row of three cells gives the picker's grid content to stop on.
                e->cdsDados->appendRow({new QStandardItem(QStringLiteral("Um")),
                                        new QStandardItem(QStringLiteral("um")),
                                        new QStandardItem(QStringLiteral("Parado"))});
                I = e->edtFiltros[0];
                E = {e->edtFiltros[0], e->edtFiltros[1], e->edtFiltros[2],
                     e->grade,         e->btnConfirmar,  e->btnCancelar};
              }}),
    [](const ::testing::TestParamInfo<TCaso>& AInfo) {
      std::string nome;
      for (const char c : std::string(AInfo.param.Dialogo))
        nome += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return nome;
    });

}  // namespace
}  // namespace velmarith
