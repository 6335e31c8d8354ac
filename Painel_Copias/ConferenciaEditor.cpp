/*
 * Turns validation problems into focus plus one exception, maps task fields to the controls of the
 * schedule and off-site frames, and asks before edits are discarded. LevantarProblemas calls
 * MostrarAba so that a control behind unselected tabs is revealed before it takes the focus.
 */
#include "ConferenciaEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>

#include "Plataforma/Erros.h"
#include "QuadroAgendamento.h"
#include "QuadroCopiaExterna.h"
#include "QuadroRetencao.h"

namespace velmarith {

namespace {

// Every tab holding AControle comes to the front.
void MostrarAba(QWidget* AControle) {
  for (QWidget* w = AControle; w != nullptr; w = w->parentWidget()) {
    QWidget* pilha = w->parentWidget();
    // A QTabWidget keeps its pages in an inner stack, so a page's grandparent is the tab widget,
    // and indexOf confirms that w is one of its pages; walking every ancestor brings nested tabs
    // to the front too.
    auto* abas = qobject_cast<QTabWidget*>(pilha != nullptr ? pilha->parentWidget() : nullptr);
    if (abas != nullptr && abas->indexOf(w) >= 0) abas->setCurrentWidget(w);
  }
}

}  // namespace

void LevantarProblemas(const std::vector<TProblemaControle>& AProblemas) {
  if (AProblemas.empty()) return;
  if (QWidget* controle = AProblemas.front().first) {
    MostrarAba(controle);
    controle->setFocus(Qt::OtherFocusReason);
  }
  // The focus is moved before either throw, because the exception ends the call.
  if (AProblemas.size() == 1) throw EvmErro(AProblemas.front().second);
  std::string texto = "Corrija antes de confirmar:";
  for (const auto& [controle, mensagem] : AProblemas) {
    texto += "\n• " + mensagem;
    // Example: the problems "Destino não informado" and "Bucket vazio." give "Corrija antes de
    // confirmar:" followed by "• Destino não informado." and "• Bucket vazio.", one per line.
    if (!mensagem.empty() && mensagem.back() != '.') texto += '.';
  }
  throw EvmErro(texto);
}

QWidget* ControleDosQuadros(TCampoTarefa ACampo, const TQuadroAgendamento& A,
                            const TQuadroCopiaExterna& R) {
  switch (ACampo) {
    case TCampoTarefa::Dias:
      return A.edtDiasSemana[0];
    case TCampoTarefa::Destino:
      return A.edtDestino;
    case TCampoTarefa::SenhaZip:
      return A.edtSenhaZip;
    case TCampoTarefa::Retencao:
      return A.quadroRetencao->edtReterDiarias;
    case TCampoTarefa::CopiaExterna:
      // A disabled server box cannot take the focus, so the protocol combo is returned instead.
      return R.edtServidor->isEnabled() ? static_cast<QWidget*>(R.edtServidor) : R.cmbProtocolo;
    default:
      return nullptr;
  }
}

bool DescartarEdicoes(QWidget* AJanela, bool AAlterado) {
  if (!AAlterado) return true;
  return QMessageBox::question(AJanela, AJanela->windowTitle(),
                               QStringLiteral("Descartar as alterações não confirmadas?"),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace velmarith
