#include "Aplicacao.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace velmarith {

QString TituloAplicacao() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString TextoMensagemErro(const QString& AMensagem) {
  if (!AMensagem.isEmpty() && AMensagem.back() > QChar(u'.')) return AMensagem + u'.';
  return AMensagem;
}

void MostrarErro(QWidget* APai, const std::exception& AErro) {
  QMessageBox caixa(QMessageBox::Critical, TituloAplicacao(),
                    TextoMensagemErro(QString::fromUtf8(AErro.what())), QMessageBox::Ok, APai);
  caixa.exec();
}

void ExecutarComando(QWidget* APai, const std::function<void()>& AComando) {
  try {
    AComando();
  } catch (const std::exception& erro) {
    MostrarErro(APai, erro);
  }
}

}  // namespace velmarith
