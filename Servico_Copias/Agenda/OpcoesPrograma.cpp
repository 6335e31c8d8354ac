/*
 * Turns the program's argument list into a TOpcoesPrograma and holds the usage text printed for
 * help. NomeOpcao reduces an argument to a bare upper-case switch name, and EhAjuda uses it to
 * spot every help form. LerOpcoesPrograma walks the list once, setting flags and taking the
 * argument after /EXECUTAR or /CANCELAR as the task. It stops at the first argument it cannot
 * read, and only then checks how the switches combine. Its result is either a complete set of
 * flags with an empty Erro, or the reason the line was refused.
 */
#include "Agenda/OpcoesPrograma.h"

#include <cctype>

namespace velmarith {

// The exit codes listed here are the SAIDA_ constants of the header and SAIDA_NADA_A_CANCELAR, so
// the text must change along with them.
const char* const USO_SERVICO =
    "Uso:\n"
    "  Servico_Copias                       serve em primeiro plano até SIGTERM ou SIGINT\n"
    "  Servico_Copias /INSTALL [/SILENT]    registra o serviço Velmarith_Backup, de início\n"
    "                                       automático (unidade do systemd ou script em\n"
    "                                       /etc/init.d)\n"
    "  Servico_Copias /UNINSTALL [/SILENT]  para o serviço e remove o registro\n"
    "  Servico_Copias /ESTADO [--json]      mostra o estado do serviço e de cada tarefa\n"
    "  Servico_Copias /EXECUTAR <tarefa>    executa uma tarefa agora (seção ou nome) e\n"
    "                                       espera o fim; pelo serviço, se ele estiver em\n"
    "                                       execução\n"
    "  Servico_Copias /CANCELAR <tarefa>    encerra uma tarefa em execução (ou a tira da\n"
    "                                       fila) e espera o fim\n"
    "  Servico_Copias --help                mostra este texto (também -h, /? e /AJUDA)\n"
    "\n"
    "Opções (começam com \"/\" ou \"-\", em maiúsculas ou minúsculas):\n"
    "  /SILENT   com /INSTALL ou /UNINSTALL: não informa o resultado (padrão: informa)\n"
    "  --json    com /ESTADO: o mesmo estado em JSON, para scripts (padrão: texto)\n"
    "\n"
    "Padrões:\n"
    "  arquivos INI (tarefas.ini, config.ini, history.ini, estado.ini): a pasta de dados\n"
    "    do pacote, /var/lib/velmarith-backup, ou a pasta do executável\n"
    "  configurações da instalação: /etc/velmarith-backup (outra: VELMARITH_ETC)\n"
    "  log do sistema: o socket /dev/log; sem ele, as linhas vão para a saída de erro\n"
    "    com a prioridade no início (<3> erro, <4> aviso, <6> informação)\n"
    "\n"
    "Códigos de saída:\n"
    "  0  sucesso; em /ESTADO, o serviço está em execução e a última execução de cada\n"
    "     tarefa teve sucesso\n"
    "  1  falha: a execução falhou, o serviço não pôde iniciar ou ser registrado, ou a\n"
    "     pasta de dados não pôde ser lida\n"
    "  2  linha de comando não entendida\n"
    "  3  /ESTADO: o serviço não está em execução\n"
    "  4  /ESTADO: a última execução de uma tarefa falhou, foi perdida ou deixou arquivos\n"
    "     de fora; /EXECUTAR: o backup foi feito com avisos (arquivos deixados de fora)\n"
    "  /CANCELAR: 0 cancelada (ou tirada da fila), 3 a tarefa não está em execução nem\n"
    "     na fila, 1 nos outros casos; /EXECUTAR de uma execução cancelada: 1\n";

namespace {

// The switch's name in upper case without its "/" or "-" (or "--"); empty
// when AArgumento is no switch.
std::string NomeOpcao(const std::string& AArgumento) {
  size_t inicio = 0;
  // "--" is tested before "-" because a single-dash test would also match "--json" and leave
  // "-JSON" as the name; checked this way, "/install", "-install" and "--json" give "INSTALL",
  // "INSTALL" and "JSON".
  if (AArgumento.starts_with("--"))
    inicio = 2;
  else if (AArgumento.starts_with('/') || AArgumento.starts_with('-'))
    inicio = 1;
  else
    return {};
  std::string nome = AArgumento.substr(inicio);
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values. An
  // argument of just "-" or "--" gives an empty name, which matches no switch.
  for (char& c : nome) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return nome;
}

bool EhAjuda(const std::string& AArgumento) {
  const std::string nome = NomeOpcao(AArgumento);
  // "-h", "/?" and "-?" are compared exactly, so "-H" is not help (its name is "H") and falls
  // through to the unknown-argument error; "--help", "/Help" and "-ajuda" all match by name.
  return AArgumento == "-h" || AArgumento == "/?" || AArgumento == "-?" || nome == "HELP" ||
         nome == "AJUDA";
}

}  // namespace

TOpcoesPrograma LerOpcoesPrograma(const std::vector<std::string>& AArgumentos) {
  TOpcoesPrograma o;
  // Counts only the commands (INSTALL, UNINSTALL, ESTADO, EXECUTAR, CANCELAR), not the modifiers
  // /SILENT and --json, so that two commands on one line can be refused after the loop.
  int comandos = 0;
  for (size_t i = 0; i < AArgumentos.size(); ++i) {
    const std::string& arg = AArgumentos[i];
    if (EhAjuda(arg)) {
      o.Ajuda = true;
      continue;
    }
    const std::string nome = NomeOpcao(arg);
    // Two dashes belong to the long options only.
    const bool longa = arg.starts_with("--");
    // The !longa guard makes "--install" an unknown argument. Only JSON is accepted with one dash,
    // two dashes or a slash.
    if (nome == "INSTALL" && !longa) {
      o.Instalar = true;
      ++comandos;
    } else if (nome == "UNINSTALL" && !longa) {
      o.Desinstalar = true;
      ++comandos;
    } else if (nome == "SILENT" && !longa) {
      o.Silencioso = true;
    } else if (nome == "ESTADO" && !longa) {
      o.Estado = true;
      ++comandos;
    } else if (nome == "JSON") {
      o.Json = true;
    } else if (nome == "EXECUTAR" && !longa) {
      o.Executar = true;
      ++comandos;
      // A missing or empty next argument ends the parse at once with the error, and Executar is
      // left set.
      if (i + 1 >= AArgumentos.size() || AArgumentos[i + 1].empty()) {
        o.Erro = "Informe a tarefa: /EXECUTAR <seção ou nome da tarefa>";
        return o;
      }
      // The ++i consumes the task, so it is never parsed as a switch; "/EXECUTAR /ESTADO" runs a
      // task named "/ESTADO".
      o.Tarefa = AArgumentos[++i];
    } else if (nome == "CANCELAR" && !longa) {
      o.Cancelar = true;
      ++comandos;
      if (i + 1 >= AArgumentos.size() || AArgumentos[i + 1].empty()) {
        o.Erro = "Informe a tarefa: /CANCELAR <seção ou nome da tarefa>";
        return o;
      }
      o.Tarefa = AArgumentos[++i];
    } else {
      // Any earlier flags stay set, including Ajuda, but Erro being non-empty is what tells the
      // caller the line was refused.
      o.Erro = "Argumento desconhecido: " + arg;
      return o;
    }
  }
  // Help skips the combination checks: "/ESTADO /EXECUTAR x --help" returns Ajuda with an empty
  // Erro.
  if (o.Ajuda) return o;
  // Only the first of these checks that fails is reported. A line with no command and no switch
  // passes every check.
  if (comandos > 1)
    o.Erro = "Um comando por vez: /INSTALL, /UNINSTALL, /ESTADO, /EXECUTAR ou /CANCELAR";
  else if (o.Silencioso && !o.Instalar && !o.Desinstalar)
    o.Erro = "/SILENT vale só com /INSTALL ou /UNINSTALL";
  else if (o.Json && !o.Estado)
    o.Erro = "--json vale só com /ESTADO";
  return o;
}

}  // namespace velmarith
