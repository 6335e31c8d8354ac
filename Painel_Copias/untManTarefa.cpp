#include "untManTarefa.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Aplicacao.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Comum/untUtil.h"
#include "Controles.h"
#include "QuadroAgendamento.h"
#include "QuadroCopiaExterna.h"

namespace velmarith {

namespace {

// A connection box: never typed into, but read as easily as an active one.
QLineEdit* CaixaConexao(QWidget* APai) {
  auto* caixa = new QLineEdit(APai);
  caixa->setEnabled(false);
  QPalette paleta = caixa->palette();
  paleta.setColor(QPalette::Disabled, QPalette::Text,
                  paleta.color(QPalette::Active, QPalette::Text));
  paleta.setColor(QPalette::Disabled, QPalette::Base,
                  paleta.color(QPalette::Active, QPalette::Base));
  caixa->setPalette(paleta);
  return caixa;
}

void Rotulo(QGridLayout* AGrade, const QString& ATexto, QWidget* ACampo, int ALinha, int AColuna) {
  auto* rotulo = new QLabel(ATexto, ACampo->parentWidget());
  rotulo->setBuddy(ACampo);
  AGrade->addWidget(rotulo, ALinha, AColuna);
  AGrade->addWidget(ACampo, ALinha, AColuna + 1);
}

}  // namespace

TfrmManTarefa::TfrmManTarefa(std::string ADiretorio, QWidget* APai)
    : QDialog(APai, JANELA_DIALOGO), FDiretorio(std::move(ADiretorio)) {
  setObjectName(QStringLiteral("frmManTarefa"));
  setWindowTitle(QStringLiteral("Manutenção de tarefa"));

  // The task's own fields on the first tab, its off-site copy on the second.
  pgcPrincipal = new QTabWidget(this);
  pgcPrincipal->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));
  auto* tabDados = new QWidget(pgcPrincipal);
  edtNomeTarefa = new QLineEdit(tabDados);
  UsarMaiusculas(edtNomeTarefa);
  cxButton1 = new QPushButton(QStringLiteral("Buscar informações da conexão"), tabDados);
  cxButton1->setAutoDefault(false);
  edtServidor = CaixaConexao(tabDados);
  edtPorta = CaixaConexao(tabDados);
  edtUsuario = CaixaConexao(tabDados);
  edtSenha = CaixaConexao(tabDados);
  edtSenha->setEchoMode(QLineEdit::Password);
  edtBanco = CaixaConexao(tabDados);
  chkTestarRestauracao =
      new QCheckBox(QStringLiteral("Testar a restauração após o backup"), tabDados);

  auto* grade = new QGridLayout;
  auto* rotuloNome = new QLabel(QStringLiteral("Nome"), tabDados);
  rotuloNome->setBuddy(edtNomeTarefa);
  grade->addWidget(rotuloNome, 0, 0);
  grade->addWidget(edtNomeTarefa, 0, 1, 1, 3);
  grade->addWidget(cxButton1, 1, 0, 1, 4);
  Rotulo(grade, QStringLiteral("Servidor"), edtServidor, 2, 0);
  Rotulo(grade, QStringLiteral("Porta"), edtPorta, 2, 2);
  Rotulo(grade, QStringLiteral("Usuário"), edtUsuario, 3, 0);
  Rotulo(grade, QStringLiteral("Senha"), edtSenha, 3, 2);
  Rotulo(grade, QStringLiteral("Banco"), edtBanco, 4, 0);
  grade->addWidget(chkTestarRestauracao, 4, 2, 1, 2);
  grade->setColumnStretch(1, 3);
  grade->setColumnStretch(3, 1);

  quadro = new TQuadroAgendamento(tabDados);
  auto* coluna = new QVBoxLayout(tabDados);
  coluna->addLayout(grade);
  coluna->addWidget(quadro);
  coluna->addStretch();
  pgcPrincipal->addTab(tabDados, QStringLiteral("Dados"));
  quadroRemoto = new TQuadroCopiaExterna(pgcPrincipal);
  pgcPrincipal->addTab(quadroRemoto, QStringLiteral("Cópia externa"));

  auto* botoes = CriarBotoes(this, QStringLiteral("Confirmar"), QStringLiteral("Cancelar"),
                             btnConfirmar, btnCancelar);

  auto* principal = new QVBoxLayout(this);
  principal->addWidget(pgcPrincipal, 1);
  principal->addLayout(botoes);
  FixarTamanho(this, QSize(710, 520));

  connect(cxButton1, &QPushButton::clicked, this,
          [this] { ExecutarComando(this, [this] { cxButton1Click(); }); });
  connect(btnConfirmar, &QPushButton::clicked, this,
          [this] { ExecutarComando(this, [this] { Confirmar(); }); });
}

void TfrmManTarefa::Executar(const std::string& ASecao) {
  Carregar(ASecao.empty() ? NovaSecao() : ASecao);
  exec();
}

void TfrmManTarefa::Carregar(const std::string& ASecao) {
  FSecao = ASecao;
  const TIniFile ini(CaminhoIni(FDiretorio, ARQUIVO_TAREFAS));
  const TDadosTarefaBanco t = LerTarefaBanco(ini, FSecao);
  edtNomeTarefa->setText(Texto(t.NomeTarefa));
  edtServidor->setText(Texto(t.Servidor));
  edtPorta->setText(Texto(t.Porta));
  edtUsuario->setText(Texto(t.Usuario));
  edtSenha->setText(Texto(t.Senha));
  edtBanco->setText(Texto(t.Banco));
  chkTestarRestauracao->setChecked(t.TestarRestauracao);
  quadro->Carregar(t.Agendamento);
  quadroRemoto->Carregar(t.Remoto);
  FRemotoNoArquivo = t.RemotoNoArquivo;
}

void TfrmManTarefa::showEvent(QShowEvent* AEvento) {
  quadro->AtualizarEstados();
  QDialog::showEvent(AEvento);
}

TDadosTarefaBanco TfrmManTarefa::Tarefa() const {
  TDadosTarefaBanco t;
  t.NomeTarefa = Utf8(edtNomeTarefa->text());
  t.Servidor = Utf8(edtServidor->text());
  t.Porta = Utf8(edtPorta->text());
  t.Usuario = Utf8(edtUsuario->text());
  t.Senha = Utf8(edtSenha->text());
  t.Banco = Utf8(edtBanco->text());
  t.Agendamento = quadro->Agendamento();
  t.TestarRestauracao = chkTestarRestauracao->isChecked();
  t.Remoto = quadroRemoto->Destino();
  t.RemotoNoArquivo = FRemotoNoArquivo;
  return t;
}

void TfrmManTarefa::Validar() { ValidarTarefaBanco(Tarefa()); }

void TfrmManTarefa::Gravar() {
  GravarSecao(CaminhoIni(FDiretorio, ARQUIVO_TAREFAS), FSecao, ValoresTarefaBanco(Tarefa()));
}

void TfrmManTarefa::Confirmar() {
  Validar();
  Gravar();
  accept();
}

void TfrmManTarefa::AplicarConexao(const TParametrosConexao& AConexao) {
  TvmUtil::ValidarSenhaArmazenavel(AConexao.Senha);
  FConexao = AConexao;
  edtServidor->setText(Texto(AConexao.Servidor));
  edtUsuario->setText(Texto(AConexao.Usuario));
  edtSenha->setText(Texto(AConexao.Senha));
  edtBanco->setText(Texto(AConexao.Banco));
  edtPorta->setText(QString::number(AConexao.Porta));
}

// The dialog accepts only a connection that opened; a cancel is silent.
void TfrmManTarefa::cxButton1Click() {
  TfrmManConexao dialogo(FConexao, this);
  if (dialogo.exec() == QDialog::Accepted) AplicarConexao(dialogo.Parametros());
}

}  // namespace velmarith
