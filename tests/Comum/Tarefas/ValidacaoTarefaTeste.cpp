// The checks the task editors and Tarefas_Copias share: each bad input is
// refused with the message the user sees, and the editors' readings of a
// stored time and keep count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Comum/Tarefas/CadastroTarefas.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Plataforma/Erros.h"
#include "Remoto/ClienteRemoto.h"

namespace velmarith {
namespace {

// Runs AAcao and returns the text of the EvmErro it throws, or "" when it returns normally, so an
// empty result means the input was accepted; any other exception type escapes and fails the test.
std::string Mensagem(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const EvmErro& e) {
    return e.what();
  }
  return "";
}

// The smallest database task the checks accept (a name, a server, one weekday flag and a
// destination); each case asserts it passes before spoiling it, so any later message comes from
// the case alone.
TDadosTarefaBanco BancoValido() {
  TDadosTarefaBanco t;
  t.NomeTarefa = "VENDAS";
  t.Servidor = "127.0.0.1";
  t.Agendamento.Dias[1] = true;
  t.Agendamento.Destino = "/srv/copias";
  return t;
}

// The file task counterpart of BancoValido: it has an origin list instead of a server and sets a
// different weekday flag.
TDadosTarefaArquivo ArquivoValido() {
  TDadosTarefaArquivo t;
  t.NomeTarefa = "DOCS";
  t.Origem = {"/home/ana"};
  t.Agendamento.Dias[0] = true;
  t.Agendamento.Destino = "/srv/copias";
  return t;
}

// One bad input. Estragar spoils the valid tasks of both kinds, and Inicio is only a prefix, so a
// message may go on with a hint after it.
struct TCasoTarefa {
  const char* Nome;
  std::function<void(TDadosTarefaBanco&, TDadosTarefaArquivo&)> Estragar;
  const char* Inicio;  // the message starts with this
};

// Each case starts from freshly built valid tasks, so no spoiled field carries over into the next
// case.
TEST(ValidacaoTarefaTeste, RecusaOQueOsEditoresRecusamComAMesmaMensagem) {
  const std::vector<TCasoTarefa> casos = {
      {"sem nome", [](auto& B, auto& A) { B.NomeTarefa = A.NomeTarefa = ""; },
       "Informe o nome da tarefa"},
      {"banco sem servidor", [](auto& B, auto&) { B.Servidor.clear(); },
       "Configuração para conexão com o banco de dados não informada"},
      {"arquivo sem origem", [](auto&, auto& A) { A.Origem.clear(); },
       "Nenhum arquivo/pasta selecionado"},
      {"sem dias", [](auto& B, auto& A) { B.Agendamento.Dias = A.Agendamento.Dias = {}; },
       "Dias da semana não informados"},
      {"sem destino", [](auto& B, auto& A) { B.Agendamento.Destino = A.Agendamento.Destino = ""; },
       "Destino não informado"},
      {"nome fora do Windows-1252", [](auto& B, auto& A) { B.NomeTarefa = A.NomeTarefa = "日本"; },
       "O campo \"Nome\" contém o caractere \"日\""},
      {"destino fora do Windows-1252",
       [](auto& B, auto& A) { B.Agendamento.Destino = A.Agendamento.Destino = "/srv/€/ż"; },
       "O campo \"Destino\" contém o caractere \"ż\""},
      {"senha do zip que o arquivo não guarda",
       [](auto& B, auto& A) { B.Agendamento.SenhaZip = A.Agendamento.SenhaZip = "пароль"; },
       "A senha contém caracteres"},
      {"protocolo desconhecido",
       [](auto& B, auto& A) {
         // The protocol is set to unknown and the name read from the file is kept, so the message
         // can quote "WEBDAV" back to the user.
         B.Remoto.Protocolo = A.Remoto.Protocolo = TProtocoloRemoto::Desconhecido;
         B.Remoto.NomeProtocoloLido = A.Remoto.NomeProtocoloLido = "WEBDAV";
       },
       "Protocolo de cópia externa desconhecido: \"WEBDAV\""},
      {"S3 sem bucket",
       [](auto& B, auto& A) { B.Remoto.Protocolo = A.Remoto.Protocolo = TProtocoloRemoto::S3; },
       "Bucket da cópia externa não informado"},
      {"SFTP sem chave nem senha",
       [](auto& B, auto& A) {
         // A server is given so the remote check gets past the server and reaches the missing key
         // and password.
         B.Remoto.Protocolo = A.Remoto.Protocolo = TProtocoloRemoto::Sftp;
         B.Remoto.Servidor = A.Remoto.Servidor = "copias.exemplo";
       },
       "Informe a chave privada ou a senha da cópia externa por SFTP"},
      {"limite de envio acima do da caixa",
       [](auto& B, auto& A) {
         // FTPS with a server, so the only fault left is the limit; the expected "10000001"
         // implies LIMITE_ENVIO_MAXIMO is 10000000.
         B.Remoto.Protocolo = A.Remoto.Protocolo = TProtocoloRemoto::Ftps;
         B.Remoto.Servidor = A.Remoto.Servidor = "copias.exemplo";
         B.Remoto.LimiteKBps = A.Remoto.LimiteKBps = LIMITE_ENVIO_MAXIMO + 1;
       },
       "Limite de envio inválido: 10000001"},
      {"incremental sem marcas de tempo",
       [](auto&, auto& A) {
         // Only the file task has a kind of run, so the database task stays valid here and its
         // message stays empty.
         A.Execucao.Tipo = TTipoExecucao::Incremental;
         A.Agendamento.UtilizarMarcaTempo = false;
       },
       "Execução incremental ou diferencial exige \"Criar backups separados"},
      {"diferencial sem marcas de tempo",
       [](auto&, auto& A) {
         A.Execucao.Tipo = TTipoExecucao::Diferencial;
         A.Agendamento.UtilizarMarcaTempo = false;
       },
       "Execução incremental ou diferencial exige"},
      {"completa a cada acima da caixa",
       [](auto&, auto& A) {
         // UtilizarMarcaTempo is left at its default. The kind-of-run problem is listed before
         // CompletaACada (see "tudo errado" below), so this case can report 1001 only if that
         // default is on.
         A.Execucao.Tipo = TTipoExecucao::Diferencial;
         A.Execucao.CompletaACada = 1001;
       },
       "Completa a cada inválido: 1001 execuções"},
      {"retenção semanal acima da caixa",
       [](auto& B, auto& A) {
         // 1001 is one above the 0 to 1000 range the retention boxes take.
         B.Agendamento.Retencao.Semanais = A.Agendamento.Retencao.Semanais = 1001;
       },
       "Retenção por idade inválida: 1001 semanas"},
      {"retenção diária negativa",
       [](auto& B, auto& A) {
         // -1 is one below that range; the unit named in the message follows the field ("dias" for
         // Diarias, "semanas" for Semanais).
         B.Agendamento.Retencao.Diarias = A.Agendamento.Retencao.Diarias = -1;
       },
       "Retenção por idade inválida: -1 dias"},
  };
  for (const TCasoTarefa& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TDadosTarefaBanco banco = BancoValido();
    TDadosTarefaArquivo arquivo = ArquivoValido();
    // These two asserts guard the baseline: if a valid task ever failed, every case after it would
    // test nothing.
    ASSERT_EQ(Mensagem([&] { ValidarTarefaBanco(banco); }), "");
    ASSERT_EQ(Mensagem([&] { ValidarTarefaArquivo(arquivo); }), "");
    // Both kinds are spoiled at once. Some cases touch only one kind ("arquivo sem origem" empties
    // only A.Origem), so the other kind may still pass.
    caso.Estragar(banco, arquivo);
    const std::string deBanco = Mensagem([&] { ValidarTarefaBanco(banco); });
    const std::string deArquivo = Mensagem([&] { ValidarTarefaArquivo(arquivo); });
    // A check of one kind only leaves the other kind's task valid.
    EXPECT_TRUE(deBanco.starts_with(caso.Inicio) || deArquivo.starts_with(caso.Inicio))
        << deBanco << " / " << deArquivo;
    // Whichever kind refuses must refuse with the same text. An empty message means that kind
    // accepted the task, which is allowed.
    if (!deBanco.empty()) {
      EXPECT_TRUE(deBanco.starts_with(caso.Inicio)) << deBanco;
    }
    if (!deArquivo.empty()) {
      EXPECT_TRUE(deArquivo.starts_with(caso.Inicio)) << deArquivo;
    }
  }
}

// The server's name goes into URLs and known_hosts lines: only a host name
// or an address is taken, by the editors and by the client the service
// makes alike. "#" is the name the known_hosts fuzzer found: its line read
// back as a comment.
TEST(ValidacaoTarefaTeste, ServidorRemotoSoNomeDeHostOuEndereco) {
  // Accepted are dotted names, names with "-" and "_", IPv4, and IPv6 either bare or in brackets.
  // Refused are a comment mark, a comma, a wildcard, a space, a path or query, "user@", a ":port"
  // suffix, a leading "-", an empty label and a non-ASCII letter.
  const std::pair<const char*, bool> casos[] = {
      {"copias.exemplo.com.br", true},
      {"backup-01", true},
      {"srv_interno.lan", true},
      {"192.168.0.10", true},
      {"::1", true},
      {"[fe80::1]", true},
      {"#", false},
      {"a,b", false},
      {"*.exemplo", false},
      {"copias exemplo", false},
      {"evil.exemplo/x?", false},
      {"usuario@copias.exemplo", false},
      {"copias.exemplo:2222", false},
      {"-opcao", false},
      {"copias..exemplo", false},
      {"cópias.exemplo", false},
  };
  for (const auto& [servidor, aceito] : casos) {
    SCOPED_TRACE(servidor);
    // FTPS is set so the remote settings are in use; the server name is the only thing that
    // varies.
    TDadosTarefaArquivo tarefa = ArquivoValido();
    tarefa.Remoto.Protocolo = TProtocoloRemoto::Ftps;
    tarefa.Remoto.Servidor = servidor;
    const std::string mensagem = Mensagem([&] { ValidarTarefaArquivo(tarefa); });
    // The message is empty exactly when the name is expected to be accepted.
    EXPECT_EQ(mensagem.empty(), aceito) << mensagem;
    if (!aceito) {
      EXPECT_TRUE(mensagem.starts_with("Servidor da cópia externa inválido")) << mensagem;
      // The remote client built from the same settings must refuse with the identical text, so a
      // task file edited by hand cannot get past the service either.
      const std::string doCliente =
          Mensagem([&] { CriarClienteRemoto(tarefa.Remoto, TOpcoesEnvio{}); });
      EXPECT_EQ(doCliente, mensagem);
    }
  }
}

// Everything wrong at once: every control's problem, in the order of the
// checks, one per control; the
// message raised is the first of them.
TEST(ValidacaoTarefaTeste, TodosOsProblemasComSeusControlesNaOrdem) {
  using C = TCampoTarefa;
  // A default-constructed task has no name, server, days or destination. The user, the password
  // and S3 without a bucket add faults, so the expected list has seven problems, each naming its
  // control.
  TDadosTarefaBanco banco;
  banco.Usuario = "ż";
  banco.Senha = "пароль";
  banco.Remoto.Protocolo = TProtocoloRemoto::S3;
  TDadosTarefaArquivo arquivo;
  // "/a" is fine, but "/b/ż" is not: the first case's "/srv/€/ż" shows that € passes and ż is
  // refused, so the Origem problem comes from a character, not from an empty list.
  arquivo.Origem = {"/a", "/b/ż"};
  arquivo.Agendamento.Destino = "/srv/ż";
  arquivo.Agendamento.SenhaZip = "пароль";
  arquivo.EventosPosBackup = {"EXEC,/opt/日.sh"};
  // Collects each problem's control in list order, so the comparison checks both which controls
  // are flagged and their order.
  const auto campos = [](const std::vector<TProblemaTarefa>& AProblemas) {
    std::vector<C> r;
    for (const TProblemaTarefa& p : AProblemas) r.push_back(p.Campo);
    return r;
  };
  const auto problemasBanco = ProblemasTarefaBanco(banco);
  EXPECT_EQ(campos(problemasBanco), (std::vector<C>{C::Nome, C::Conexao, C::Usuario, C::Dias,
                                                    C::Destino, C::Senha, C::CopiaExterna}));
  // Index 6 is CopiaExterna, the last of the seven fields expected above.
  EXPECT_EQ(problemasBanco[6].Mensagem, "Bucket da cópia externa não informado");
  // ValidarTarefaBanco raises only the first problem, the name, even though six more follow it.
  EXPECT_EQ(Mensagem([&] { ValidarTarefaBanco(banco); }), "Informe o nome da tarefa");

  const auto problemasArquivo = ProblemasTarefaArquivo(arquivo);
  EXPECT_EQ(campos(problemasArquivo), (std::vector<C>{C::Nome, C::Origem, C::Dias, C::Destino,
                                                      C::SenhaZip, C::EventosPosBackup}));
  // Index 1 is Origem and index 3 is Destino; both messages quote the field, as the character
  // check words them.
  EXPECT_TRUE(problemasArquivo[1].Mensagem.starts_with("O campo \"Origem\""));
  EXPECT_TRUE(problemasArquivo[3].Mensagem.starts_with("O campo \"Destino\""));
  // The valid tasks give empty lists, so the list check and the raising check agree on what is
  // valid.
  EXPECT_TRUE(ProblemasTarefaArquivo(ArquivoValido()).empty());
  EXPECT_TRUE(ProblemasTarefaBanco(BancoValido()).empty());
}

// What the kind of run and the retention allow: the limits of the boxes,
// and settings that do not apply (a full run's "every N") are not checked.
TEST(ValidacaoTarefaTeste, TipoDeExecucaoERetencaoNosLimites) {
  using C = TCampoTarefa;
  // One combination of kind of run and limits. Reter is written into the yearly retention field,
  // and Campos is the expected list of controls in order.
  struct TCaso {
    const char* Nome;
    TTipoExecucao Tipo;
    bool MarcaTempo;
    int CompletaACada, Reter;
    std::vector<C> Campos;
  };
  // Full runs neither need timestamps nor check "every N" (even 5000 passes). 1000 and 0 are the
  // inclusive edges; the last case breaks all three rules and expects them in the order kind,
  // CompletaACada, retention.
  const std::vector<TCaso> casos = {
      {"completa sem marcas de tempo", TTipoExecucao::Completa, false, 0, 0, {}},
      {"completa ignora completa a cada", TTipoExecucao::Completa, true, 5000, 0, {}},
      {"incremental nos limites", TTipoExecucao::Incremental, true, 1000, 1000, {}},
      {"diferencial nos limites de baixo", TTipoExecucao::Diferencial, true, 0, 0, {}},
      {"tudo errado",
       TTipoExecucao::Incremental,
       false,
       -1,
       1001,
       {C::TipoExecucao, C::CompletaACada, C::Retencao}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TDadosTarefaArquivo tarefa = ArquivoValido();
    tarefa.Execucao.Tipo = caso.Tipo;
    tarefa.Agendamento.UtilizarMarcaTempo = caso.MarcaTempo;
    tarefa.Execucao.CompletaACada = caso.CompletaACada;
    tarefa.Agendamento.Retencao.Anuais = caso.Reter;
    std::vector<C> campos;
    const auto problemas = ProblemasTarefaArquivo(tarefa);
    for (const TProblemaTarefa& p : problemas) campos.push_back(p.Campo);
    EXPECT_EQ(campos, caso.Campos);
    // The service's check before a run says the same as the editors.
    EXPECT_EQ(Mensagem([&] { ValidarExecucaoArquivo(tarefa); }),
              problemas.empty() ? "" : problemas.front().Mensagem);
  }
  // The database task's retention is checked as well, after its other fields.
  TDadosTarefaBanco banco = BancoValido();
  // Two faults: S3 without a bucket and a monthly retention of 1001. Only the second entry is
  // asserted, which shows retention is listed after the remote copy.
  banco.Agendamento.Retencao.Mensais = 1001;
  banco.Remoto.Protocolo = TProtocoloRemoto::S3;
  const auto problemas = ProblemasTarefaBanco(banco);
  ASSERT_EQ(problemas.size(), 2u);
  EXPECT_EQ(problemas[1].Campo, C::Retencao);
  EXPECT_EQ(problemas[1].Mensagem,
            "Retenção por idade inválida: 1001 meses. Informe de 0 a 1000 em cada campo (0: não "
            "usa)");
}

// ValidarTextoChave checks raw text as stored under each key. Times must be real H:MM or
// HH:MM[:SS] values, counts must fit an int, and Sim/Não, kinds of run and cipher names are
// matched exactly, case included.
TEST(ValidacaoTarefaTeste, ValorDigitadoQueOsControlesNaoAceitamERecusado) {
  struct TCaso {
    const char *Chave, *Valor, *Inicio;
  };
  const std::vector<TCaso> casos = {
      {"horario", "8h30", "Horário inválido: \"8h30\""},
      {"horario", "24:00", "Horário inválido"},
      {"horario", "23:5", "Horário inválido"},
      {"horario", "23:59:60", "Horário inválido"},
      {"manter", "sete", "Manter: \"sete\" não é um número"},
      {"manter", "99999999999", "Manter: \"99999999999\" não é um número"},
      {"dia_semana", "135", "Dias da semana inválidos: \"135\""},
      {"dia_semana", ";5,1", "Dias da semana inválidos"},
      {"dia_semana", ";7", "Dias da semana inválidos"},
      {"porta", "0", "Porta inválida: \"0\""},
      {"porta", "3306x", "Porta inválida"},
      {"remoto_porta", "65536", "Porta da cópia externa inválida"},
      {"remoto_limite_kbps", "-1", "Limite de envio inválido"},
      {"compactar", "sim", "O valor de compactar deve ser Sim ou Não, e não \"sim\""},
      {"recuperar_perdidas", "1", "O valor de recuperar_perdidas deve ser Sim ou Não"},
      {"compactar_criptografia", "AES", "Criptografia desconhecida: \"AES\""},
      {"destino", "/srv/\xE2\x82\xAC/\xC5\xBC", "O campo \"destino\" contém o caractere \"ż\""},
      {"nome_tarefa", "A\nB", "O valor de nome_tarefa não pode ter quebras de linha"},
      {"tipo_execucao", "incremental", "Tipo de execução desconhecido: \"incremental\""},
      {"tipo_execucao", "", "Tipo de execução desconhecido: \"\". Informe Completa, Incremental"},
      {"completa_a_cada", "1001", "Completa a cada inválido: \"1001\""},
      {"completa_a_cada", "-1", "Completa a cada inválido"},
      {"completa_a_cada", "", "Completa a cada inválido"},
      {"completa_dias", ";7", "Dias da completa inválidos: \";7\""},
      {"reter_diarias", "7d", "Retenção por idade inválida: reter_diarias=\"7d\""},
      {"reter_anuais", "1001", "Retenção por idade inválida: reter_anuais"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Chave) + "=" + caso.Valor);
    // Only the prefix is compared, so the "Informe ..." hint after it can change without breaking
    // these cases.
    const std::string mensagem = Mensagem([&] { ValidarTextoChave(caso.Chave, caso.Valor); });
    EXPECT_TRUE(mensagem.starts_with(caso.Inicio)) << mensagem;
  }
  // Values that must pass: an empty list of days and an empty remote port are allowed, although an
  // empty completa_a_cada is refused above; "manter" also takes surrounding spaces and a "+" sign.
  for (const auto& [chave, valor] :
       std::vector<std::pair<const char*, const char*>>{{"horario", "7:05"},
                                                        {"horario", "23:59:59"},
                                                        {"manter", " -2 "},
                                                        {"manter", "+4"},
                                                        {"dia_semana", ";0,6"},
                                                        {"dia_semana", ""},
                                                        {"porta", "3306"},
                                                        {"remoto_porta", ""},
                                                        {"compactar", "Não"},
                                                        {"compactar_criptografia", "AES-256"},
                                                        {"destino", "/srv/ação"},
                                                        {"tipo_execucao", "Diferencial"},
                                                        {"completa_a_cada", "1000"},
                                                        {"completa_dias", ";0,6"},
                                                        {"completa_dias", ""},
                                                        {"reter_semanais", "0"},
                                                        {"reter_mensais", "1000"}})
    EXPECT_EQ(Mensagem([&] { ValidarTextoChave(chave, valor); }), "") << chave << "=" << valor;
}

// LerHorario drops the seconds and pads a one-digit hour ("8:05" becomes "08:05"). It gives
// nullopt for a three-digit hour or empty text. LerManter trims spaces, and 2147483648, one above
// INT32_MAX, gives nullopt.
TEST(ValidacaoTarefaTeste, HorarioEManterLidosComoAsCaixasDosEditores) {
  EXPECT_EQ(LerHorario("22:30:00"), "22:30");
  EXPECT_EQ(LerHorario("8:05"), "08:05");
  EXPECT_EQ(LerHorario("08:05"), "08:05");
  EXPECT_EQ(LerHorario("008:05"), std::nullopt);
  EXPECT_EQ(LerHorario(""), std::nullopt);
  EXPECT_EQ(LerManter("7"), 7);
  EXPECT_EQ(LerManter("  -3 "), -3);
  EXPECT_EQ(LerManter("2147483648"), std::nullopt);
  EXPECT_EQ(LerManter(""), std::nullopt);
  // AjustarComoEditor replaces values the editor boxes could not show with "00:00" and "0", as the
  // boxes would.
  TAgendamento a;
  a.Horario = "meia-noite";
  a.Manter = "x";
  AjustarComoEditor(a);
  EXPECT_EQ(a.Horario, "00:00");
  EXPECT_EQ(a.Manter, "0");
}

// Letters outside ASCII are upper-cased too, œ, ÿ, š and ž included, while a sign such as ÷ is
// left as it is.
TEST(ValidacaoTarefaTeste, NomeEmMaiusculasComoACaixaDoEditor) {
  EXPECT_EQ(NomeTarefaMaiusculo("vendas diárias ção"), "VENDAS DIÁRIAS ÇÃO");
  EXPECT_EQ(NomeTarefaMaiusculo("œuvre ÿ š ž"), "ŒUVRE Ÿ Š Ž");
  EXPECT_EQ(NomeTarefaMaiusculo("1 ÷ 2"), "1 ÷ 2");
}

}  // namespace
}  // namespace velmarith
