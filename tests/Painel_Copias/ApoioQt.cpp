#include "ApoioQt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <memory>

#include "Apoio/PastaTemporaria.h"

namespace velmarith::testes {

namespace {

// The QApplication of every test program of the manager, on the offscreen
// platform unless another is named (the screenshots are taken on a real X
// server). The user's configuration folder is a folder of the run's own, so
// the window state the manager keeps is neither read from nor written to the
// home of whoever runs the tests.
class TAmbienteQt : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    FConfiguracao = std::make_unique<TPastaTemporaria>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FConfiguracao->Caminho()));
    static int argc = 1;
    static char nome[] = "teste_painel";
    static char* argv[] = {nome, nullptr};
    FAplicacao = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    FAplicacao.reset();
    FConfiguracao.reset();
  }

 private:
  std::unique_ptr<TPastaTemporaria> FConfiguracao;
  std::unique_ptr<QApplication> FAplicacao;
};

[[maybe_unused]] ::testing::Environment* const AMBIENTE =
    ::testing::AddGlobalTestEnvironment(new TAmbienteQt);

constexpr int ESPERA_MAXIMA_MS = 5000;

// A dialog the action left open (an unexpected refusal, a message box on top
// of it) fails the test and is closed, so the program never hangs.
void Vigiar(QWidget* ADialogo, const char* ATipo) {
  QPointer<QWidget> dialogo(ADialogo);
  std::string tipo(ATipo);
  QTimer::singleShot(ESPERA_MAXIMA_MS, [dialogo, tipo] {
    if (dialogo.isNull() || !dialogo->isVisible()) return;
    QWidget* modal = QApplication::activeModalWidget();
    ADD_FAILURE() << "the dialog " << tipo << " stayed open"
                  << (modal != dialogo ? std::string(" under ") + modal->metaObject()->className()
                                       : std::string());
    if (modal != nullptr && modal != dialogo) modal->close();
    dialogo->close();
  });
}

}  // namespace

void AoAbrirModalGenerico(const std::function<QWidget*(QWidget*)>& AFiltro,
                          const std::function<void(QWidget*)>& AAcao, const char* ATipo) {
  auto relogio = std::make_shared<QElapsedTimer>();
  relogio->start();
  auto verificar = std::make_shared<std::function<void()>>();
  *verificar = [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && AFiltro(modal) != nullptr && modal->isVisible()) {
      AAcao(modal);
      Vigiar(modal, ATipo);
      return;
    }
    if (relogio->elapsed() > ESPERA_MAXIMA_MS) {
      ADD_FAILURE() << "the dialog " << ATipo << " did not open"
                    << (modal ? " (another modal dialog is open)" : "");
      if (modal != nullptr) modal->close();
      return;
    }
    QTimer::singleShot(10, *verificar);
  };
  QTimer::singleShot(0, *verificar);
}

void AoAbrirMensagem(TMensagem& AMensagem, QMessageBox::StandardButton ABotao) {
  TMensagem* destino = &AMensagem;
  AoAbrirModal<QMessageBox>([destino, ABotao](QMessageBox* ACaixa) {
    destino->Texto = ACaixa->text();
    destino->Titulo = ACaixa->windowTitle();
    destino->Icone = ACaixa->icon();
    destino->Mostrada = true;
    QAbstractButton* botao = ACaixa->button(ABotao);
    if (ABotao == QMessageBox::NoButton) botao = ACaixa->defaultButton();
    if (botao == nullptr) botao = ACaixa->buttons().value(0);
    botao->click();
  });
}

bool EsperarAte(const std::function<bool()>& ACondicao, int AMilissegundos) {
  QElapsedTimer relogio;
  relogio.start();
  while (!ACondicao()) {
    if (relogio.elapsed() > AMilissegundos) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void Digitar(QWidget* ACampo, const QString& ATexto) {
  for (const QChar c : ATexto) {
    QKeyEvent pressionar(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(ACampo, &pressionar);
    QKeyEvent soltar(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(ACampo, &soltar);
  }
}

std::vector<QWidget*> PercorrerTab(QWidget* AJanela, QWidget* AInicio, bool AParaTras,
                                   int AMaximo) {
  AJanela->show();
  AJanela->activateWindow();
  QApplication::setActiveWindow(AJanela);
  AInicio->setFocus(Qt::OtherFocusReason);
  std::vector<QWidget*> visitados{AInicio};
  for (int i = 0; i < AMaximo; ++i) {
    QWidget* atual = QApplication::focusWidget();
    if (atual == nullptr) break;
    QTest::keyClick(atual, AParaTras ? Qt::Key_Backtab : Qt::Key_Tab,
                    AParaTras ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget* proximo = QApplication::focusWidget();
    if (proximo == nullptr || proximo == AInicio) break;
    // A time box takes one press per field (hours, minutes) before it lets go.
    if (proximo != visitados.back()) visitados.push_back(proximo);
  }
  return visitados;
}

QString PastaCapturas() {
  const QString pasta = qEnvironmentVariable("VELMARITH_CAPTURAS");
  return pasta.isEmpty() ? QStringLiteral(VELMARITH_CAPTURAS) : pasta + u'/';
}

void Capturar(QWidget* AJanela, const QString& ANome) {
  QDir().mkpath(PastaCapturas());
  AJanela->grab().save(PastaCapturas() + ANome + QStringLiteral(".png"));
}

void ProcessarEventos(int AMilissegundos) { QTest::qWait(AMilissegundos); }

}  // namespace velmarith::testes
