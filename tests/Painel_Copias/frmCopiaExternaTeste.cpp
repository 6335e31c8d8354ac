// The "Cópia externa" tab of both task editors, driven through its widgets
// against a real tarefas.ini, and its connection test against a real SFTP
// server on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/PortaLivre.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ServidoresRemotos.h"
#include "ApoioQt.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"
#include "QuadroAgendamento.h"
#include "QuadroCopiaExterna.h"
#include "untManTarefa.h"
#include "untManTarefaArquivo.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::LerBytes;

// One of the two editors, behind what the tests need of it.
struct TEditor {
  // Short label that PrintTo prints and the suite's name generator appends to each instantiated
  // test, so it must stay usable as a test-name suffix.
  const char* Nome;
  // Builds the editor on the folder, loads ASecao and fills the task's own
  // required fields when the section is new.
  std::function<std::unique_ptr<QDialog>(const std::string&, const std::string&)> Abrir;
  // Casts the QDialog that Abrir returned back to its concrete editor and returns its quadroRemoto
  // tab; the tab belongs to that dialog, so the pointer is valid only while the dialog lives.
  std::function<TQuadroCopiaExterna*(QDialog*)> Quadro;
  // Calls the editor's Confirmar; the tests expect it to throw EvmErro when a field is refused,
  // and to write tarefas.ini when it is not.
  std::function<void(QDialog*)> Confirmar;
  // The key the task's own keys end with.
  const char* UltimaChave;
};

// Checks one weekday box and sets a destination folder on the scheduling tab, so that a new task's
// scheduling fields are filled before Confirmar and the remote tab decides the outcome.
void PreencherAgendamento(TQuadroAgendamento* AQuadro) {
  AQuadro->edtDiasSemana[1]->setChecked(true);
  AQuadro->edtDestino->setText("/srv/copias");
}

// Both editors as test parameters. Each Abrir fills the task's own fields only when the loaded
// name is empty, so reopening a section that was already saved shows what was written instead of
// overwriting it.
const TEditor EDITORES[] = {
    {"file",
     [](const std::string& ADir, const std::string& ASecao) -> std::unique_ptr<QDialog> {
       // Built on the temporary folder, so the editor reads and writes the tarefas.ini there.
       auto e = std::make_unique<TfrmManTarefaArquivo>(ADir);
       e->Carregar(ASecao);
       // An empty name after Carregar means the section is not in the file yet; a fresh GUID
       // section always takes this branch on its first open.
       if (e->edtNomeTarefa->text().isEmpty()) {
         e->edtNomeTarefa->setText("LOJA");
         // Gives the file task one source folder as a row of its cdsDados model.
         e->cdsDados->appendRow(new QStandardItem(QStringLiteral("/srv/dados")));
         PreencherAgendamento(e->quadro);
       }
       return e;
     },
     [](QDialog* D) { return static_cast<TfrmManTarefaArquivo*>(D)->quadroRemoto; },
     [](QDialog* D) { static_cast<TfrmManTarefaArquivo*>(D)->Confirmar(); }, "verificar_conteudo"},
    {"database",
     [](const std::string& ADir, const std::string& ASecao) -> std::unique_ptr<QDialog> {
       auto e = std::make_unique<TfrmManTarefa>(ADir);
       e->Carregar(ASecao);
       if (e->edtNomeTarefa->text().isEmpty()) {
         e->edtNomeTarefa->setText("VENDAS");
         // Sets the database task's whole connection in one call instead of typing into each
         // field.
         e->AplicarConexao({"db.local", "backup", "s", "vendas", 3306});
         PreencherAgendamento(e->quadro);
       }
       return e;
     },
     [](QDialog* D) { return static_cast<TfrmManTarefa*>(D)->quadroRemoto; },
     [](QDialog* D) { static_cast<TfrmManTarefa*>(D)->Confirmar(); }, "testar_restauracao"},
};

// gtest finds this overload through argument lookup and prints the editor's name for a failing
// parameterized case instead of the struct's raw bytes.
void PrintTo(const TEditor& AEditor, std::ostream* ASaida) { *ASaida << AEditor.Nome; }

// Each test gets its own temporary folder, so tarefas.ini starts absent and no test sees another's
// sections.
class CopiaExternaEditor : public ::testing::TestWithParam<TEditor> {
 protected:
  testes::TPastaTemporaria FPasta;
  // Path of the ini that both editors write, built with the folder's / operator.
  std::string Arquivo() const { return FPasta / "tarefas.ini"; }
  // Forwards to the current parameter's Abrir on this fixture's folder.
  std::unique_ptr<QDialog> Abrir(const std::string& ASecao) {
    return GetParam().Abrir(FPasta.Caminho(), ASecao);
  }
};

// Typed as a user would: every field of an SFTP destination.
void PreencherSftp(TQuadroCopiaExterna* Q) {
  // The protocol goes first because it decides which fields are enabled; with "Nenhuma" the server
  // field and the test button are disabled, as the switch-off test checks.
  Q->cmbProtocolo->setCurrentText("SFTP");
  testes::Digitar(Q->edtServidor, "copias.exemplo.com.br");
  // Port and limit are spin boxes, so they are set directly rather than typed.
  Q->edtPorta->setValue(2222);
  testes::Digitar(Q->edtPasta, "/srv/fora");
  testes::Digitar(Q->edtUsuario, "loja");
  // A password with a non-ASCII letter checks that the scrambled value survives the Windows-1252
  // file and comes back as typed.
  testes::Digitar(Q->edtSenha, "frase çecreta");
  testes::Digitar(Q->edtChavePrivada, "/etc/velmarith/id_ed25519");
  testes::Digitar(Q->edtHostsConhecidos, "/etc/velmarith/known_hosts");
  Q->edtLimite->setValue(512);
}

// The remote keys in the order and CRLF form the editors write them. Fields that PreencherSftp
// leaves alone appear with their defaults: empty bucket and CA file, region us-east-1, path style
// Sim. The password goes through EncodeString, so this expected text never holds the clear phrase.
std::string BlocoSftp() {
  return "remoto_protocolo=SFTP\r\n"
         "remoto_servidor=copias.exemplo.com.br\r\n"
         "remoto_porta=2222\r\n"
         "remoto_pasta=/srv/fora\r\n"
         "remoto_bucket=\r\n"
         "remoto_regiao=us-east-1\r\n"
         "remoto_estilo_caminho=Sim\r\n"
         "remoto_usuario=loja\r\n"
         "remoto_senha=" +
         TvmUtil::EncodeString("frase çecreta") +
         "\r\n"
         "remoto_chave_privada=/etc/velmarith/id_ed25519\r\n"
         "remoto_hosts_conhecidos=/etc/velmarith/known_hosts\r\n"
         "remoto_certificados_ca=\r\n"
         "remoto_limite_kbps=512\r\n";
}

// Written after every key the task had before, the password scrambled; opened
// again, the tab shows what was typed (the password hidden) and confirming
// unchanged leaves the file byte for byte as it was.
TEST_P(CopiaExternaEditor, ChavesSeguemAsDaTarefaEVoltamIguais) {
  // A new GUID names a section that is not in the file, so Abrir fills the task's required fields.
  const std::string secao = TvmUtil::CreateGuid();
  {
    // This block destroys the first editor before the file is read and a second editor is opened.
    auto editor = Abrir(secao);
    PreencherSftp(GetParam().Quadro(editor.get()));
    GetParam().Confirmar(editor.get());
  }
  const std::string gravado = LerBytes(Arquivo());
  // The task's last own key with its value Não, converted to Windows-1252 because the file is
  // written in that encoding.
  const std::string ultima = Utf8ParaWindows1252(std::string(GetParam().UltimaChave) + "=Não\r\n");
  ASSERT_NE(gravado.find(ultima), std::string::npos) << gravado;
  // Everything after the task's last key must be exactly the SFTP block followed by the two
  // closing keys, which places the remote keys between them.
  EXPECT_EQ(gravado.substr(gravado.find(ultima) + ultima.size()),
            Utf8ParaWindows1252(BlocoSftp() + "email_sucesso=Não\r\nrecuperar_perdidas=Não\r\n"));
  // The clear password must not appear anywhere in the file.
  EXPECT_EQ(gravado.find(Utf8ParaWindows1252("çecreta")), std::string::npos);

  auto editor = Abrir(secao);
  TQuadroCopiaExterna* q = GetParam().Quadro(editor.get());
  EXPECT_EQ(q->cmbProtocolo->currentText(), "SFTP");
  EXPECT_EQ(q->edtPorta->value(), 2222);
  EXPECT_EQ(q->edtSenha->echoMode(), QLineEdit::Password);
  // text() gives the stored password back, while displayText() is masked by the Password echo
  // mode.
  EXPECT_EQ(q->edtSenha->text(), "frase çecreta");
  EXPECT_NE(q->edtSenha->displayText(), "frase çecreta");
  EXPECT_EQ(q->edtLimite->value(), 512);
  // findChild returns the first QTabWidget under the editor; this test relies on it being the one
  // that holds the remote tab.
  auto* abas = editor->findChild<QTabWidget*>();
  abas->setCurrentWidget(q);
  EXPECT_EQ(abas->tabText(abas->currentIndex()), "Cópia externa");
  testes::Capturar(editor.get(), QStringLiteral("copia_externa_%1").arg(GetParam().Nome));
  GetParam().Confirmar(editor.get());
  // Confirming with nothing changed must rewrite the same bytes, so key order, encoding and the
  // scrambled password all stay stable.
  EXPECT_EQ(LerBytes(Arquivo()), gravado);
}

// Switching the copy off reaches the file (the service would otherwise go on
// sending), and the settings stay for switching it on again.
TEST_P(CopiaExternaEditor, DesligadaEhGravadaEAsConfiguracoesFicam) {
  const std::string secao = TvmUtil::CreateGuid();
  {
    auto editor = Abrir(secao);
    PreencherSftp(GetParam().Quadro(editor.get()));
    GetParam().Confirmar(editor.get());
  }
  {
    auto editor = Abrir(secao);
    // "Nenhuma" is the protocol that turns the external copy off.
    GetParam().Quadro(editor.get())->cmbProtocolo->setCurrentText("Nenhuma");
    GetParam().Confirmar(editor.get());
  }
  const TIniFile ini(Arquivo());
  // The key stays in the file with an empty value rather than being removed, and the default "?"
  // in the next read tells a missing key from an empty one.
  EXPECT_TRUE(ini.ValueExists(secao, "remoto_protocolo"));
  EXPECT_EQ(ini.ReadString(secao, "remoto_protocolo", "?"), "");
  EXPECT_EQ(ini.ReadString(secao, "remoto_servidor", ""), "copias.exemplo.com.br");
  auto editor = Abrir(secao);
  TQuadroCopiaExterna* q = GetParam().Quadro(editor.get());
  // Index 0 is "Nenhuma"; with it selected the other fields and the test button are disabled.
  EXPECT_EQ(q->cmbProtocolo->currentIndex(), 0);
  EXPECT_FALSE(q->edtServidor->isEnabled());
  EXPECT_FALSE(q->btnTestar->isEnabled());
  // Switching back to SFTP shows the server that was kept, without retyping it.
  q->cmbProtocolo->setCurrentText("SFTP");
  EXPECT_EQ(q->edtServidor->text(), "copias.exemplo.com.br");
}

TEST_P(CopiaExternaEditor, OQueOProtocoloPedeEhExigidoAntesDeGravar) {
  struct TCaso {
    const char* Caso;
    std::function<void(TQuadroCopiaExterna*)> Preencher;
    const char* Mensagem;
  };
  // Each case fills just enough that exactly one rule fails; the expected message is a prefix, so
  // any detail after it is allowed.
  const std::vector<TCaso> casos = {
      {"SFTP without server",
       [](TQuadroCopiaExterna* Q) {
         Q->cmbProtocolo->setCurrentText("SFTP");
         // The password is set so that only the missing server is at fault.
         Q->edtSenha->setText("x");
       },
       "Servidor da cópia externa não informado"},
      {"SFTP without key or password",
       [](TQuadroCopiaExterna* Q) {
         Q->cmbProtocolo->setCurrentText("SFTP");
         // A server but neither a private key nor a password.
         Q->edtServidor->setText("h");
       },
       "Informe a chave privada ou a senha da cópia externa por SFTP"},
      {"FTPS without server",
       [](TQuadroCopiaExterna* Q) { Q->cmbProtocolo->setCurrentText("FTPS"); },
       "Servidor da cópia externa não informado"},
      {"S3 without bucket",
       [](TQuadroCopiaExterna* Q) {
         Q->cmbProtocolo->setCurrentText("S3");
         // For S3 the user and password fields carry the access key and the secret, as the
         // expected messages show.
         Q->edtUsuario->setText("id");
         Q->edtSenha->setText("segredo");
       },
       "Bucket da cópia externa não informado"},
      {"S3 without secret",
       [](TQuadroCopiaExterna* Q) {
         Q->cmbProtocolo->setCurrentText("S3");
         Q->edtBucket->setText("b");
         Q->edtUsuario->setText("id");
       },
       "Informe a chave de acesso e o segredo da cópia externa por S3"},
      {"folder the file cannot hold",
       [](TQuadroCopiaExterna* Q) {
         Q->cmbProtocolo->setCurrentText("FTPS");
         Q->edtServidor->setText("h");
         // The arrow has no Windows-1252 form, so the file could not hold it, and the message
         // names that character.
         Q->edtPasta->setText("cópias→fora");
       },
       "O campo \"Pasta remota\" contém o caractere \"→\""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Each case opens a new section, so the refused confirm is the only write that could happen.
    auto editor = Abrir(TvmUtil::CreateGuid());
    c.Preencher(GetParam().Quadro(editor.get()));
    try {
      GetParam().Confirmar(editor.get());
      // Reached only when Confirmar returned without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const EvmErro& erro) {
      EXPECT_TRUE(std::string(erro.what()).starts_with(c.Mensagem)) << erro.what();
    }
    // A refused confirm must not even create tarefas.ini.
    EXPECT_FALSE(fs::exists(Arquivo()));
  }
}

// A protocol name this version does not know (a hand edit) is shown as it
// stands and refused, never silently turned into "no copy".
TEST_P(CopiaExternaEditor, ProtocoloDesconhecidoApareceEEhRecusado) {
  // Confirming a new section unchanged writes a valid task; its section name is read back because
  // the GUID was not kept.
  auto editor = Abrir(TvmUtil::CreateGuid());
  GetParam().Confirmar(editor.get());
  const std::string secao = TIniFile(Arquivo()).ReadSections().at(0);
  // Simulates a hand edit through TIniFile; the bytes are saved so the refusal can be shown to
  // leave them untouched.
  TIniFile(Arquivo()).WriteString(secao, "remoto_protocolo", "webdav");
  const std::string antes = LerBytes(Arquivo());
  editor = Abrir(secao);
  // The combo shows the unknown text instead of falling back to "Nenhuma".
  EXPECT_EQ(GetParam().Quadro(editor.get())->cmbProtocolo->currentText(), "webdav");
  try {
    GetParam().Confirmar(editor.get());
    ADD_FAILURE() << "accepted";
  } catch (const EvmErro& erro) {
    EXPECT_NE(std::string(erro.what()).find("\"webdav\""), std::string::npos) << erro.what();
  }
  // The refused confirm leaves the file as the hand edit left it.
  EXPECT_EQ(LerBytes(Arquivo()), antes);
}

// Names each instantiation by Nome, giving the suffixes "file" and "database".
INSTANTIATE_TEST_SUITE_P(Editores, CopiaExternaEditor, ::testing::ValuesIn(EDITORES),
                         [](const auto& AInfo) { return std::string(AInfo.param.Nome); });

// "Testar conexão" lists the remote folder on a worker thread: the window
// stays live meanwhile, and the outcome is the listing or the exact error.
class TestarConexao : public ::testing::Test {
 protected:
  // A real SFTP server on loopback. It is declared before Quadro, so it is built first and
  // destroyed after the tab.
  testes::TServidorSftp Servidor;
  // The tab on its own, outside any editor.
  TQuadroCopiaExterna Quadro;

  // Clicks the button and waits for the outcome; returns its text.
  std::pair<bool, QString> Testar() {
    // The spy is attached before the click, so a quick signal is not missed.
    QSignalSpy concluido(&Quadro, &TQuadroCopiaExterna::TesteConcluido);
    Quadro.btnTestar->click();
    // Testando is already true when click() returns, which shows that the network work left the
    // GUI thread.
    EXPECT_TRUE(Quadro.Testando()) << "the click waited for the network";
    EXPECT_FALSE(Quadro.btnTestar->isEnabled());
    // Runs the event loop for up to 30 seconds and returns false on timeout.
    EXPECT_TRUE(concluido.wait(30000));
    // On timeout it returns failure with empty text instead of reading an empty spy.
    if (concluido.isEmpty()) return {false, {}};
    EXPECT_TRUE(Quadro.btnTestar->isEnabled());
    // The signal's first argument is the success flag, its second the message.
    return {concluido.at(0).at(0).toBool(), concluido.at(0).at(1).toString()};
  }
};

TEST_F(TestarConexao, ListaAPastaOuDaOErroExato) {
  // Two files in the remote folder give the expected count of 2.
  fs::create_directories(Servidor.Raiz() + "fora");
  testes::GravarBytes(Servidor.Raiz() + "fora/LOJA_20240310_143005.zip", "zip");
  testes::GravarBytes(Servidor.Raiz() + "fora/LOJA_20240311_143005.zip", "zip");
  struct TCaso {
    const char* Caso;
    std::function<void(TDestinoRemoto&)> Alterar;
    bool Sucesso;
    std::string Texto;
  };
  // URL prefix of the loopback server; the expected texts append Raiz and the folder with a
  // trailing slash.
  const std::string local = "sftp://127.0.0.1:" + std::to_string(Servidor.Porta());
  const std::vector<TCaso> casos = {
      {"listed", [](TDestinoRemoto&) {}, true,
       "Conexão estabelecida: 2 arquivo(s) em " + local + Servidor.Raiz() + "fora/"},
      {"another host key",
       [this](TDestinoRemoto& d) { d.HostsConhecidos = Servidor.HostsConhecidosAlheios(); }, false,
       "Falha ao listar " + local + Servidor.Raiz() +
           "fora/: a chave do servidor não confere com a registrada no arquivo de hosts "
           "conhecidos"},
      {"missing folder", [](TDestinoRemoto& d) { d.Pasta += "/nao-existe"; }, false,
       "Falha ao listar " + local + Servidor.Raiz() + "fora/nao-existe/"},
      {"nobody listening", [](TDestinoRemoto& d) { d.Porta = testes::PortaLivre(); }, false,
       "Couldn't connect to server"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Each case starts from a working destination and changes one thing.
    TDestinoRemoto destino = Servidor.Destino("fora");
    c.Alterar(destino);
    Quadro.Carregar(destino);
    const auto [sucesso, texto] = Testar();
    EXPECT_EQ(sucesso, c.Sucesso);
    // A success text must match in full; a failure only has to contain the expected fragment, so
    // library detail may come before or after it.
    EXPECT_TRUE(c.Sucesso ? texto.toStdString() == c.Texto
                          : texto.toStdString().find(c.Texto) != std::string::npos)
        << texto.toStdString();
    // The label repeats the outcome text, with the prefix "Falha: " only on failure.
    EXPECT_EQ(Quadro.lblResultado->text(), (c.Sucesso ? "" : "Falha: ") + texto);
  }
}

// A server the known-hosts file lacks: its key type and fingerprint (as
// ssh-keygen prints them) are shown; refused, nothing is written and the
// test fails; confirmed, the line goes into the file and the listing runs.
TEST_F(TestarConexao, ChaveDesconhecidaMostradaEAcrescentadaAoConfirmar) {
  testes::TPastaTemporaria pasta;
  fs::create_directories(Servidor.Raiz() + "fora");
  TDestinoRemoto destino = Servidor.Destino("fora");
  // A known_hosts path in an empty folder, so the file does not exist yet.
  destino.HostsConhecidos = pasta / "known_hosts";
  Quadro.Carregar(destino);
  // ssh-keygen -l -E sha256 prints the key length first, so section(' ', 1, 1) takes the second
  // field, the SHA256 fingerprint.
  const auto impressao = testes::ExecutarPrograma(
      {"ssh-keygen", "-l", "-E", "sha256", "-f", Servidor.ChavePublicaHost("ed25519")});
  ASSERT_EQ(impressao.Codigo, 0);
  const QString digital = QString::fromStdString(impressao.Saida).section(' ', 1, 1);
  ASSERT_TRUE(digital.startsWith("SHA256:")) << impressao.Saida;

  testes::TMensagem pergunta;
  // The next message box is answered No.
  testes::AoAbrirMensagem(pergunta, QMessageBox::No);
  auto [sucesso, texto] = Testar();
  EXPECT_TRUE(pergunta.Mostrada);
  EXPECT_TRUE(pergunta.Texto.contains("ssh-ed25519 " + digital)) << pergunta.Texto.toStdString();
  EXPECT_TRUE(pergunta.Texto.contains(QString::fromStdString(destino.HostsConhecidos)));
  EXPECT_FALSE(sucesso);
  EXPECT_TRUE(texto.contains("não foi aceita")) << texto.toStdString();
  // Refusing the key must not create the known_hosts file.
  EXPECT_FALSE(fs::exists(destino.HostsConhecidos));

  testes::AoAbrirMensagem(pergunta, QMessageBox::Yes);
  std::tie(sucesso, texto) = Testar();
  EXPECT_TRUE(sucesso) << texto.toStdString();
  EXPECT_TRUE(texto.startsWith("Conexão estabelecida")) << texto.toStdString();
  // The added line starts with the bracketed [host]:port form, which known_hosts uses for a port
  // other than 22.
  EXPECT_TRUE(
      testes::LerBytes(destino.HostsConhecidos)
          .starts_with("[127.0.0.1]:" + std::to_string(Servidor.Porta()) + " ssh-ed25519 "));
}

// Closing the editor while a test waits on a server that never answers does
// not hang: the worker is told to stop and the window goes at once.
TEST(TestarConexaoFechar, FecharEsperandoServidorMudoVoltaLogo) {
  // A socket that listens but never accepts: the connection is queued and the peer never sends a
  // byte.
  const int ouvinte = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(ouvinte, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // endereco is zero-initialized, so port 0 lets the system pick a free port; getsockname reads
  // the chosen one back.
  ASSERT_EQ(::bind(ouvinte, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(ouvinte, 4), 0);
  socklen_t tamanho = sizeof endereco;
  ::getsockname(ouvinte, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  testes::TPastaTemporaria pasta;
  // An empty known_hosts file.
  testes::GravarBytes(pasta / "known_hosts", "");

  auto quadro = std::make_unique<TQuadroCopiaExterna>();
  TDestinoRemoto destino;
  destino.Protocolo = TProtocoloRemoto::Sftp;
  destino.Servidor = "127.0.0.1";
  destino.Porta = ntohs(endereco.sin_port);
  // A password meets SFTP's rule of a key or a password.
  destino.Senha = "x";
  destino.HostsConhecidos = pasta / "known_hosts";
  quadro->Carregar(destino);
  quadro->btnTestar->click();
  // Gives the worker time to start and reach the silent server.
  testes::ProcessarEventos(500);
  ASSERT_TRUE(quadro->Testando());
  QElapsedTimer relogio;
  relogio.start();
  // Destroying the tab must stop the worker; under 5 seconds shows it did not wait for a network
  // timeout.
  quadro.reset();
  EXPECT_LT(relogio.elapsed(), 5000);
  ::close(ouvinte);
}

}  // namespace
}  // namespace velmarith
