// The main window comes back where and as large as the user left it, with
// the task list's column and the split as they were; a place saved on a
// screen that is no longer there is brought back onto the screen.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <filesystem>

#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Controles.h"
#include "EstadoJanela.h"
#include "untMain.h"

namespace velmarith {
namespace {

class EstadoJanela : public ::testing::Test {
 protected:
  void SetUp() override {
    // Complete settings: no options dialog over the window.
    testes::GravarBytes(FPasta / "config.ini",
                        "[DADOS]\r\nidentificacao=MATRIZ\r\ndestinatarios=a@x.com\r\n");
    testes::GravarBytes(FPasta / "tarefas.ini", "[{A}]\r\ntipo=Arquivo\r\nnome_tarefa=DOCS\r\n");
    QFile::remove(ArquivoEstadoJanela());
  }
  testes::TPastaTemporaria FPasta;
};

// What a run leaves behind and the next run shows, maximized or not.
TEST_F(EstadoJanela, ReinicioMostraAJanelaComoOUsuarioDeixou) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect lugar(area.left() + 40, area.top() + 30, 700, 500);
  {
    TfrmMain janela(FPasta.Caminho());
    janela.Mostrar();
    testes::ProcessarEventos();
    EXPECT_TRUE(janela.isMaximized()) << "the first run";
    janela.showNormal();
    janela.setGeometry(lugar);
    testes::ProcessarEventos();
    janela.gradeTarefas->setColumnWidth(0, 233);
    janela.divisor->setSizes({310, 360});
    testes::ProcessarEventos();
    janela.close();
  }
  // The user's configuration folder, never the folder of the INI files.
  EXPECT_TRUE(QFileInfo::exists(ArquivoEstadoJanela()));
  EXPECT_TRUE(ArquivoEstadoJanela().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
  std::vector<std::string> arquivos;
  for (const auto& item : std::filesystem::directory_iterator(FPasta.Caminho()))
    arquivos.push_back(item.path().filename().string());
  std::sort(arquivos.begin(), arquivos.end());
  EXPECT_EQ(arquivos, (std::vector<std::string>{"config.ini", "tarefas.ini"}));

  QList<int> divisao;
  {
    TfrmMain janela(FPasta.Caminho());
    janela.Mostrar();
    testes::ProcessarEventos();
    EXPECT_FALSE(janela.isMaximized());
    EXPECT_EQ(janela.geometry(), lugar);
    EXPECT_EQ(janela.gradeTarefas->columnWidth(0), 233);
    divisao = janela.divisor->sizes();
    EXPECT_EQ(divisao.value(0), 310);
    janela.showMaximized();
    testes::ProcessarEventos();
    janela.close();
  }
  TfrmMain janela(FPasta.Caminho());
  janela.Mostrar();
  testes::ProcessarEventos();
  EXPECT_TRUE(janela.isMaximized());
  EXPECT_EQ(janela.gradeTarefas->columnWidth(0), 233);
  // Un-maximized, it goes back to the place it had before.
  janela.showNormal();
  testes::ProcessarEventos();
  EXPECT_EQ(janela.geometry(), lugar);
}

// A window left on a second screen, far to the right and below, comes back
// on the screen there is now, whole and with its top edge (its title bar) in
// reach.
TEST_F(EstadoJanela, PosicaoEmTelaQueSumiuVoltaParaATela) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  {
    TfrmMain janela(FPasta.Caminho());
    janela.show();
    janela.setGeometry(area.right() + 1500, area.bottom() + 900, 700, 500);
    testes::ProcessarEventos();
    ASSERT_FALSE(area.intersects(janela.geometry())) << "the place saved is off the screen";
    janela.close();
  }
  TfrmMain janela(FPasta.Caminho());
  janela.Mostrar();
  testes::ProcessarEventos();
  EXPECT_TRUE(area.contains(janela.geometry()))
      << "area " << area.width() << "x" << area.height() << " window at " << janela.geometry().x()
      << "," << janela.geometry().y();
}

}  // namespace
}  // namespace velmarith
