#pragma once
// The "Cópia externa" tab both task editors share: where a copy goes after
// it is placed in the local destination (SFTP, FTPS or S3-compatible
// storage), and a connection test that lists the remote folder or bucket.
// Only the fields the chosen protocol uses are enabled; the password is
// never shown.

#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "Remoto/DestinoRemoto.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace velmarith {

struct TChaveServidor;

class TQuadroCopiaExterna : public QWidget {
  Q_OBJECT
 public:
  explicit TQuadroCopiaExterna(QWidget* APai = nullptr);
  // A test still running is told to stop and waited for (a second or so:
  // the transfer polls the request between blocks and while connecting).
  ~TQuadroCopiaExterna() override;

  void Carregar(const TDestinoRemoto& ADestino);
  TDestinoRemoto Destino() const;

  // "Testar conexão": lists the folder or bucket on a worker thread; the
  // outcome lands in lblResultado and in TesteConcluido. The window stays
  // responsive meanwhile. An SFTP server whose key the known-hosts file
  // lacks shows its key type and SHA256 fingerprint and asks whether to add
  // it; confirmed, the line is added and the test runs again. A key that
  // differs from the listed one is only reported.
  void TestarConexao();
  bool Testando() const { return FTeste != nullptr; }

  QComboBox* cmbProtocolo = nullptr;
  QLineEdit* edtServidor = nullptr;
  QSpinBox* edtPorta = nullptr;
  QLineEdit* edtPasta = nullptr;
  QLineEdit* edtBucket = nullptr;
  QLineEdit* edtRegiao = nullptr;
  QCheckBox* chkEstiloCaminho = nullptr;
  QLineEdit* edtUsuario = nullptr;
  QLineEdit* edtSenha = nullptr;
  QLineEdit* edtChavePrivada = nullptr;
  QToolButton* btnChavePrivada = nullptr;
  QLineEdit* edtHostsConhecidos = nullptr;
  QToolButton* btnHostsConhecidos = nullptr;
  QLineEdit* edtCertificadosCa = nullptr;
  QToolButton* btnCertificadosCa = nullptr;
  QSpinBox* edtLimite = nullptr;
  QPushButton* btnTestar = nullptr;
  QLabel* lblResultado = nullptr;

 signals:
  void TesteConcluido(bool ASucesso, const QString& ATexto);

 private:
  struct TTeste {
    std::atomic<bool> Cancelar{false};
    std::thread Trabalho;
  };
  void AtualizarEstados();
  void Concluir(bool ASucesso, const QString& ATexto);
  void ConfirmarChave(const TDestinoRemoto& ADestino, const TChaveServidor& AChave);
  void EncerrarTeste();

  // The protocol name read from the file when it is none we know; kept as
  // an extra choice so the editor refuses it rather than dropping it.
  std::string FProtocoloDesconhecido;
  std::unique_ptr<TTeste> FTeste;
};

}  // namespace velmarith
