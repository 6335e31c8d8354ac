#pragma once
// The database task editor: creates or changes a task that dumps one MySQL
// database; a second tab holds its off-site copy. The connection can only be filled through the
// connect dialog, so only settings with which a connection opened are stored.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "Comum/Tarefas/DadosTarefa.h"
#include "DialogoConexao.h"

class QCheckBox;
class QComboBox;
class QLabel;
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
  // A connection test still running is left to end on its own (within its
  // time limit); its outcome is dropped.
  ~TfrmManTarefa() override;

  // Edits the section ASecao, or a new one when ASecao is empty; returns when
  // the dialog closes. The editor writes tarefas.ini itself.
  void Executar(const std::string& ASecao);

  // Fills the controls from the section (also used before showing).
  void Carregar(const std::string& ASecao);
  const std::string& Secao() const { return FSecao; }

  // "Confirmar": validate, write, close. Every problem is raised at once,
  // the focus on the first one's control.
  void Confirmar();
  // Whether the boxes differ from what was loaded.
  bool Alterado() const;
  // Escape, "Cancelar" and the window's close: asks first when something
  // changed.
  void reject() override;

  // "Testar conexão": connects with the boxes' settings on a worker thread
  // and lists the server's databases in cbxBancos, where one can be picked;
  // the window stays responsive and the button reads "Cancelar teste"
  // meanwhile, which drops the attempt. The outcome lands in
  // lblTesteConexao and in TesteConexaoConcluido.
  void TestarConexaoBanco();
  bool Testando() const { return FTeste != nullptr; }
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
  QPushButton* btnTestarConexao = nullptr;
  QComboBox* cbxBancos = nullptr;
  QLabel* lblTesteConexao = nullptr;
  TQuadroAgendamento* quadro = nullptr;
  TQuadroCopiaExterna* quadroRemoto = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnCancelar = nullptr;

 signals:
  void TesteConexaoConcluido(bool ASucesso, const QString& ATexto);

 protected:
  void showEvent(QShowEvent* AEvento) override;

 private:
  struct TTeste;
  void ConcluirTeste(bool ASucesso, const std::vector<std::string>& ABancos, const QString& ATexto);
  void EncerrarTeste();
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
  // The task as loaded, to tell whether anything changed.
  TValoresSecao FCarregado;
  std::shared_ptr<TTeste> FTeste;
};

}  // namespace velmarith
