#pragma once
// The service picker: the services of this machine with their states, sorted
// by display name, narrowed by a filter row; it hands back the key name of
// the chosen service.

#include <QDialog>
#include <QSortFilterProxyModel>
#include <string>
#include <vector>

#include "Plataforma/ControleServicos.h"

class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace velmarith {

class TGradeDados;

// Rows whose every column holds the text of that column's filter (without
// regard to case); an empty filter lets every row through.
class TFiltroColunas : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void DefinirFiltro(int AColuna, const QString& ATexto);
  QVariant headerData(int ASecao, Qt::Orientation AOrientacao, int APapel) const override;

 protected:
  bool filterAcceptsRow(int ALinha, const QModelIndex& APai) const override;

 private:
  std::vector<QString> FFiltros;
};

class TfrmManListaServico : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmManListaServico(plataforma::TOpcoesControleServicos AOpcoes = {},
                               QWidget* APai = nullptr);

  // Lists the services and shows the picker, the focus in the name filter
  // and no row chosen. True, with the key name of the chosen service in
  // ANomeServico, when the user confirmed one: the selected row, else the
  // one row the filters leave. Errors of the service control come out before
  // the dialog is shown.
  bool Executar(std::string& ANomeServico);
  // The row "Confirmar" (or Enter) would take, among those shown; -1: none
  // (no row selected and more or fewer than one shown).
  int LinhaEscolhida() const;
  void CarregarServicos();

  QStandardItemModel* cdsDados = nullptr;
  TFiltroColunas* filtro = nullptr;
  TGradeDados* grade = nullptr;
  QWidget* linhaFiltro = nullptr;
  std::vector<QLineEdit*> edtFiltros;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnCancelar = nullptr;

 protected:
  void showEvent(QShowEvent* AEvento) override;
  void resizeEvent(QResizeEvent* AEvento) override;
  // Letters typed in the grid go to the name filter: the grid's own search
  // would jump to a row by another column's text.
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override;

 private:
  void btnConfirmarClick();
  void AlinharFiltros();

  plataforma::TOpcoesControleServicos FOpcoes;
  bool FResult = false;
  std::string FEscolhido;
};

}  // namespace velmarith
