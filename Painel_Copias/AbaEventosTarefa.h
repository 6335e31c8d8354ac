#pragma once
// One event list of the file task editor ("Eventos pré-backup" or
// "Eventos pós-backup"): its grid, "Adicionar" with the four kinds of event
// and "Remover". Rows are kept in the order they were added.

#include <QGroupBox>
#include <string>
#include <vector>

#include "Plataforma/ControleServicos.h"

class QAction;
class QMenu;
class QPushButton;
class QStandardItemModel;

namespace velmarith {

class TGradeDados;

class TQuadroEventos : public QGroupBox {
  Q_OBJECT
 public:
  TQuadroEventos(const QString& ATitulo, plataforma::TOpcoesControleServicos AOpcoesServicos,
                 QWidget* APai = nullptr);

  std::vector<std::string> Eventos() const;
  void CarregarEventos(const std::vector<std::string>& AEventos);

  // The commands; failures are raised.
  void IniciarServico();
  void PararServico();
  void Executar();
  void Finalizar();
  void Remover();

  TGradeDados* grade = nullptr;
  QStandardItemModel* cdsEventos = nullptr;
  QPushButton* btnAdicionar = nullptr;
  QMenu* popEventos = nullptr;
  QAction* btnIniciarServico = nullptr;
  QAction* btnPararServico = nullptr;
  QAction* btnExecutar = nullptr;
  QAction* btnFinalizar = nullptr;
  QPushButton* btnRemover = nullptr;

 private:
  void EventoServico(const char* ATipo);
  void Acrescentar(const std::string& AEvento);
  // Appends and focuses the new last row.
  void Adicionar(const std::string& AEvento);
  void Comando(void (TQuadroEventos::*AMetodo)());

  plataforma::TOpcoesControleServicos FOpcoesServicos;
};

}  // namespace velmarith
