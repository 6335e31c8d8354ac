/*
 * A group box that edits a task's list of events, each event being one text row of a
 * single-column, read-only grid. The Adicionar button opens a menu of four event kinds. Each kind
 * builds its text with TextoEvento from a chosen service or executable, appends it and selects the
 * new row, while Remover deletes the selected row. Every button and menu action goes through
 * Comando, which hands it to ExecutarComando. CarregarEventos replaces all rows and Eventos reads
 * them back in row order.
 */
#include "AbaEventosTarefa.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "Aplicacao.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Controles.h"
#include "Dialogos.h"
#include "Plataforma/Erros.h"
#include "untManListaServico.h"

namespace velmarith {

TQuadroEventos::TQuadroEventos(const QString& ATitulo,
                               plataforma::TOpcoesControleServicos AOpcoesServicos, QWidget* APai)
    : QGroupBox(ATitulo, APai), FOpcoesServicos(std::move(AOpcoesServicos)) {
  // One column and no rows to start with; each row will hold one event text.
  cdsEventos = new QStandardItemModel(0, 1, this);
  grade = new TGradeDados(this);
  grade->setModel(cdsEventos);
  grade->horizontalHeader()->setVisible(false);
  grade->horizontalHeader()->setStretchLastSection(true);

  btnAdicionar = new QPushButton(QStringLiteral("Adicionar"), this);
  btnAdicionar->setAutoDefault(false);
  // The menu is parented to the button and set as its menu, so pressing Adicionar opens the four
  // event kinds.
  popEventos = new QMenu(btnAdicionar);
  btnIniciarServico = popEventos->addAction(QStringLiteral("Iniciar um serviço"));
  btnPararServico = popEventos->addAction(QStringLiteral("Parar um serviço"));
  btnExecutar = popEventos->addAction(QStringLiteral("Executar"));
  btnFinalizar = popEventos->addAction(QStringLiteral("Finalizar"));
  btnAdicionar->setMenu(popEventos);
  btnRemover = new QPushButton(QStringLiteral("Remover"), this);
  btnRemover->setAutoDefault(false);

  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnAdicionar);
  botoes->addWidget(btnRemover);
  botoes->addStretch();
  auto* coluna = new QVBoxLayout(this);
  coluna->addWidget(grade, 1);
  coluna->addLayout(botoes);

  connect(btnIniciarServico, &QAction::triggered, this,
          [this] { Comando(&TQuadroEventos::IniciarServico); });
  connect(btnPararServico, &QAction::triggered, this,
          [this] { Comando(&TQuadroEventos::PararServico); });
  connect(btnExecutar, &QAction::triggered, this, [this] { Comando(&TQuadroEventos::Executar); });
  connect(btnFinalizar, &QAction::triggered, this, [this] { Comando(&TQuadroEventos::Finalizar); });
  connect(btnRemover, &QPushButton::clicked, this, [this] { Comando(&TQuadroEventos::Remover); });
}

// Wraps a member function as a callable for ExecutarComando, so an exception thrown by it, such as
// Remover's, reaches ExecutarComando.
void TQuadroEventos::Comando(void (TQuadroEventos::*AMetodo)()) {
  ExecutarComando(this, [this, AMetodo] { (this->*AMetodo)(); });
}

std::vector<std::string> TQuadroEventos::Eventos() const {
  std::vector<std::string> eventos;
  for (int i = 0; i < cdsEventos->rowCount(); ++i)
    eventos.push_back(Utf8(cdsEventos->item(i)->text()));
  return eventos;
}

void TQuadroEventos::CarregarEventos(const std::vector<std::string>& AEventos) {
  // The rows are cleared first, so loading replaces the list instead of extending it; the first
  // row is selected when there is one.
  cdsEventos->removeRows(0, cdsEventos->rowCount());
  for (const std::string& evento : AEventos) Acrescentar(evento);
  if (cdsEventos->rowCount() > 0) grade->setCurrentIndex(cdsEventos->index(0, 0));
}

void TQuadroEventos::Acrescentar(const std::string& AEvento) {
  auto* celula = new QStandardItem(Texto(AEvento));
  // Cells are read-only, so events change only through the menu and Remover.
  celula->setEditable(false);
  cdsEventos->appendRow(celula);
}

void TQuadroEventos::Adicionar(const std::string& AEvento) {
  Acrescentar(AEvento);
  // Selects the new last row, row 2 after a third event, so Remover can take it off at once.
  grade->setCurrentIndex(cdsEventos->index(cdsEventos->rowCount() - 1, 0));
}

// The picker is made for this one choice; its errors leave the list as it
// was.
void TQuadroEventos::EventoServico(const char* ATipo) {
  std::string servico;
  TfrmManListaServico picker(FOpcoesServicos, this);
  // A cancelled picker returns false and nothing is added.
  if (!picker.Executar(servico)) return;
  Adicionar(TextoEvento(ATipo, servico));
}

void TQuadroEventos::IniciarServico() { EventoServico(EVENTO_INICIAR_SERVICO); }

void TQuadroEventos::PararServico() { EventoServico(EVENTO_PARAR_SERVICO); }

void TQuadroEventos::Executar() {
  const QString arquivo = EscolherExecutavel(this);
  if (arquivo.isEmpty()) return;
  Adicionar(TextoEvento(EVENTO_EXECUTAR, Utf8(arquivo)));
}

// The process to end is known by its image name: the file name alone.
void TQuadroEventos::Finalizar() {
  const QString arquivo = EscolherExecutavel(this);
  if (arquivo.isEmpty()) return;
  // fileName keeps only the last part of the path: "/opt/x/job" becomes "job".
  Adicionar(TextoEvento(EVENTO_FINALIZAR, Utf8(QFileInfo(arquivo).fileName())));
}

void TQuadroEventos::Remover() {
  const QModelIndex focada = grade->currentIndex();
  // An empty list or no selected row raises EvmErro and removes nothing.
  if (cdsEventos->rowCount() == 0 || !focada.isValid())
    throw EvmErro("Não há evento selecionado para remover");
  cdsEventos->removeRow(focada.row());
}

}  // namespace velmarith
