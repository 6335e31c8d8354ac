#pragma once
// The database task editor: creates or changes a task that dumps one MySQL
// database; a second tab holds its off-site copy. The connection can only be filled through the
// connect dialog, so only settings with which a connection opened are stored.

#include <QDialog>
#include <string>

#include "Comum/Tarefas/DadosTarefa.h"
#include "DialogoConexao.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace velmarith {

class TQuadroAgendamento;
class TQuadroCopiaExterna;

class TfrmManTarefa : public QDialog {
  Q_OBJECT
 public:
  // ADiretorio: the folder of tarefas.ini.
  explicit TfrmManTarefa(std::string ADiretorio, QWidget* APai = nullptr);

  // Edits the section ASecao, or a new one when ASecao is empty; returns when
  // the dialog closes. The editor writes tarefas.ini itself.
  void Executar(const std::string& ASecao);

  // Fills the controls from the section (also used before showing).
  void Carregar(const std::string& ASecao);
  const std::string& Secao() const { return FSecao; }

  // "Confirmar": validate, write, close. Failures are raised.
  void Confirmar();
  // Copies a connection that opened into the boxes.
  void AplicarConexao(const TParametrosConexao& AConexao);

  QTabWidget* pgcPrincipal = nullptr;
  QLineEdit* edtNomeTarefa = nullptr;
  QPushButton* cxButton1 = nullptr;
  QLineEdit* edtServidor = nullptr;
  QLineEdit* edtPorta = nullptr;
  QLineEdit* edtUsuario = nullptr;
  QLineEdit* edtSenha = nullptr;
  QLineEdit* edtBanco = nullptr;
  QCheckBox* chkTestarRestauracao = nullptr;
  TQuadroAgendamento* quadro = nullptr;
  TQuadroCopiaExterna* quadroRemoto = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnCancelar = nullptr;

 protected:
  void showEvent(QShowEvent* AEvento) override;

 private:
  TDadosTarefaBanco Tarefa() const;
  void Validar();
  void Gravar();
  void cxButton1Click();

  std::string FDiretorio;
  std::string FSecao;
  bool FRemotoNoArquivo = false;
  // What the connect dialog starts with: empty at first, then the last
  // connection that opened while this editor is open.
  TParametrosConexao FConexao;
};

}  // namespace velmarith
