/*
 * Turns failures and news into modal message boxes for the manager. ExecutarComando runs a command
 * and sends an EvmInformacao to MostrarInformacao and any other std::exception to MostrarErro.
 * Both boxes use TituloAplicacao when no title is given.
 */
#include "Aplicacao.h"

#include <QMessageBox>

namespace velmarith {

QString TituloAplicacao() { return QStringLiteral("Velmarith Backup"); }

QString TextoMensagemErro(const QString& AMensagem) {
  if (!AMensagem.isEmpty() && AMensagem.back() > QChar(u'.')) return AMensagem + u'.';
  return AMensagem;
}

void MostrarErro(QWidget* APai, const std::exception& AErro, const QString& ATitulo) {
  QMessageBox caixa(QMessageBox::Critical, ATitulo.isEmpty() ? TituloAplicacao() : ATitulo,
                    TextoMensagemErro(QString::fromUtf8(AErro.what())), QMessageBox::Ok, APai);
  caixa.exec();
}

void MostrarInformacao(QWidget* APai, const QString& ATitulo, const QString& ATexto) {
  QMessageBox caixa(QMessageBox::Information, ATitulo.isEmpty() ? TituloAplicacao() : ATitulo,
                    ATexto, QMessageBox::Ok, APai);
  caixa.exec();
}

void ExecutarComando(QWidget* APai, const std::function<void()>& AComando, const QString& ATitulo) {
  // The EvmInformacao handler must come before the std::exception one: EvmInformacao derives from
  // std::runtime_error, so in the other order it would be shown as an error.
  try {
    AComando();
  } catch (const EvmInformacao& aviso) {
    MostrarInformacao(APai, ATitulo, TextoMensagemErro(QString::fromUtf8(aviso.what())));
  } catch (const std::exception& erro) {
    MostrarErro(APai, erro, ATitulo);
  }
}

}  // namespace velmarith
