#pragma once
// The restore dialog of a history entry: a database backup into a database
// the user names (a new one by default), a file backup into a folder the
// user picks; restoring over an existing database or folder is confirmed
// first, naming it. A file task's restore picks its point in time among the
// task's copies beside the entry's (date, kind of run; the entry's own
// preselected); a point that needs a copy no longer there is marked. The
// restore runs on a worker thread; the dialog shows its progress (bytes
// done, time left), cancels it, and reports its end.

#include <QDialog>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Restauracao/RestauracaoBanco.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace velmarith {

class TfrmRestaurar : public QDialog {
  Q_OBJECT
 public:
  // ADiretorio: the folder of the INI files; ASecao: the task; ACopia: the
  // entry's backup (file or folder).
  TfrmRestaurar(const std::string& ADiretorio, const std::string& ASecao, const std::string& ACopia,
                QWidget* APai = nullptr);
  ~TfrmRestaurar() override;

  bool Banco() const { return FBanco; }
  bool EmAndamento() const { return FTrabalho.joinable(); }
  // The "Restaurar" button: checks the target, asks before restoring over
  // an existing one, starts the worker.
  void Restaurar();

  QLabel* lblCopia = nullptr;
  QLabel* lblServidor = nullptr;  // a database restore: user@server:port
  QComboBox* cmbPonto = nullptr;  // a file restore: the task's points, newest first
  QLabel* lblDestino = nullptr;
  QLineEdit* edtDestino = nullptr;
  QToolButton* btnProcurar = nullptr;
  QProgressBar* barProgresso = nullptr;
  QLabel* lblProgresso = nullptr;
  QLabel* lblRelatorio = nullptr;
  QPushButton* btnRestaurar = nullptr;
  QPushButton* btnCancelar = nullptr;

 protected:
  // Esc or closing the window while a restore runs cancels it first.
  void reject() override;

 private:
  void Progredir(uint64_t AFeito, uint64_t ATotal);
  void Concluir(bool ASucesso, const QString& ATexto);
  void Procurar();
  void ListarPontos(const std::string& ANomeTarefa);
  void EscolherPonto(int AIndice);

  std::string FCopia;
  std::string FDestinoPadrao;  // follows the point chosen until the user edits it
  bool FBanco = true;
  TServidorBanco FServidor;
  std::string FSenhaZip;
  std::atomic<bool> FCancelar{false};
  std::thread FTrabalho;
  std::chrono::steady_clock::time_point FInicio;
};

}  // namespace velmarith
