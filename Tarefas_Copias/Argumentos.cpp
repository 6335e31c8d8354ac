/*
 * Parses the Tarefas_Copias command line into a TArgumentosTarefas and holds the usage text
 * printed for help. LerArgumentos finds the first word in COMANDOS and takes a task argument where
 * that command has one. It then reads the rest as flags or CHAVE=VALOR pairs, each checked by
 * LerChaveValor against the known keys and against passwords given in clear. ChaveConhecida and
 * ChaveSenha are also used when an INI section is read and when a section is shown. Every refusal
 * is an EvmErro that carries the reason.
 */
#include "Argumentos.h"

#include <algorithm>

#include "Comum/Tarefas/ChavesTarefa.h"
#include "Plataforma/Erros.h"

namespace velmarith {

const char* const USO_TAREFAS =
    "Uso:\n"
    "  Tarefas_Copias listar\n"
    "  Tarefas_Copias mostrar TAREFA\n"
    "  Tarefas_Copias incluir banco|arquivo [CHAVE=VALOR...] [--ini] [--sem-conexao]\n"
    "  Tarefas_Copias alterar TAREFA [CHAVE=VALOR...] [--ini] [--sem-conexao]\n"
    "  Tarefas_Copias remover TAREFA\n"
    "  Tarefas_Copias historico TAREFA\n"
    "  Tarefas_Copias embaralhar\n"
    "  Tarefas_Copias testar-banco TAREFA|CHAVE=VALOR... [CHAVE=VALOR...]\n"
    "  Tarefas_Copias testar-remoto TAREFA|CHAVE=VALOR... [CHAVE=VALOR...]\n"
    "  Tarefas_Copias testar-email [DESTINATARIOS]\n"
    "  Tarefas_Copias --help | -h\n"
    "TAREFA: o nome da tarefa ou a sua seção ({GUID}).\n"
    "CHAVE: as chaves de tarefas.ini (nome_tarefa, servidor, porta, usuario, senha, banco,\n"
    "  origem, eventos_pre_backup, eventos_pos_backup, dia_semana, horario, destino, manter,\n"
    "  compactar, compactar_senha, compactar_criptografia, utilizar_marca_tempo,\n"
    "  testar_restauracao, verificar_conteudo, email_sucesso, recuperar_perdidas,\n"
    "  tipo_execucao, completa_a_cada, completa_dias, reter_diarias, reter_semanais,\n"
    "  reter_mensais, reter_anuais, remoto_*).\n"
    "  dia_semana=1,3,5 (0 domingo a 6 sábado); completa_dias da mesma forma.\n"
    "  tipo_execucao=Completa|Incremental|Diferencial (as duas últimas exigem\n"
    "  utilizar_marca_tempo=Sim); completa_a_cada=N execuções e reter_*=N, de 0 a 1000;\n"
    "  reter_* acima de 0 substitui manter. origem e eventos_*: uma chave por item,\n"
    "  repetida (eventos: START_SERVICE,S STOP_SERVICE,S EXEC,PROG TERMINATE,PROG).\n"
    "  Senhas (senha, compactar_senha, remoto_senha) só como CHAVE=-: lidas do terminal\n"
    "  sem eco, ou uma linha cada da entrada padrão.\n"
    "--ini: as chaves vêm numa seção INI na entrada padrão (senhas embaralhadas, como em\n"
    "  tarefas.ini; \"(definida)\" mantém a senha gravada); CHAVE=VALOR vale por cima dela.\n"
    "--sem-conexao: grava a tarefa de banco sem testar a conexão antes.\n"
    "embaralhar: lê uma senha (terminal sem eco, ou a primeira linha da entrada padrão) e\n"
    "  escreve a forma embaralhada, pronta para um arquivo INI.\n"
    "testar-email: envia um e-mail de teste pela conta da instalação aos destinatários\n"
    "  indicados (padrão: os de config.ini).\n"
    "Saída: 0 feito, 1 falhou ou recusado (o motivo vai para a saída de erro),\n"
    "  2 linha de comando não entendida.\n";

namespace {

// One entry per command word; ComTarefa marks commands whose next argument names a task, or for
// incluir the kind.
struct TNomeComando {
  const char* Nome;
  TComando Comando;
  bool ComTarefa;  // a first argument that is not CHAVE=VALOR
};

// Searched by exact, case-sensitive match of the first argument; a word not listed is refused.
constexpr TNomeComando COMANDOS[] = {
    {"listar", TComando::Listar, false},
    {"mostrar", TComando::Mostrar, true},
    {"incluir", TComando::Incluir, true},
    {"alterar", TComando::Alterar, true},
    {"remover", TComando::Remover, true},
    {"historico", TComando::Historico, true},
    {"embaralhar", TComando::Embaralhar, false},
    {"testar-banco", TComando::TestarBanco, true},
    {"testar-remoto", TComando::TestarRemoto, true},
    {"testar-email", TComando::TestarEmail, false},
};

// Only ASCII A to Z change, so any other byte stays as typed and must then match a key exactly.
std::string Minusculas(std::string ATexto) {
  std::transform(ATexto.begin(), ATexto.end(), ATexto.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return ATexto;
}

// Called only for arguments that hold '=' and don't start with '-', so igual is never npos here.
// The key is lowercased and the value kept as typed: "Manter=5" gives ("manter", "5"), while "=x"
// gives an empty key, refused as unknown.
void LerChaveValor(TArgumentosTarefas& A, const std::string& AArgumento) {
  const std::size_t igual = AArgumento.find('=');
  const std::string chave = Minusculas(AArgumento.substr(0, igual));
  const std::string valor = AArgumento.substr(igual + 1);
  if (!ChaveConhecida(chave)) throw EvmErro("Chave desconhecida: " + chave);
  // A password key accepts only "-", which marks it to be read later without echo or from standard
  // input.
  if (ChaveSenha(chave) && valor != "-")
    throw EvmErro(
        "Senhas não são aceitas na linha de comando (ficariam visíveis a outros "
        "usuários): use " +
        chave + "=- ou --ini");
  A.Valores.emplace_back(chave, valor);
}

}  // namespace

bool ChaveConhecida(const std::string& AChave) {
  if (AChave == CHAVE_TIPO.Nome) return false;  // the kind comes with incluir
  for (const TChaveTarefa& c : CHAVES_TAREFA)
    if (AChave == c.Nome) return true;
  // The remote key names come from ChavesDestinoRemoto with no values; only the names are
  // compared.
  for (const auto& [chave, valor] : ChavesDestinoRemoto({}))
    if (AChave == chave) return true;
  return false;
}

bool ChaveSenha(const std::string& AChave) {
  return AChave == CHAVE_SENHA.Nome || AChave == CHAVE_COMPACTAR_SENHA.Nome ||
         AChave == "remoto_senha";
}

TArgumentosTarefas LerArgumentos(const std::vector<std::string>& AArgumentos) {
  TArgumentosTarefas a;
  if (AArgumentos.empty()) throw EvmErro("Falta o comando");
  const std::string& nome = AArgumentos[0];
  // "--help" or "-h" alone returns the default command, Ajuda; followed by anything else it is
  // refused as an unknown command.
  if (AArgumentos.size() == 1 && (nome == "--help" || nome == "-h")) return a;
  const auto comando = std::find_if(std::begin(COMANDOS), std::end(COMANDOS),
                                    [&](const TNomeComando& c) { return nome == c.Nome; });
  if (comando == std::end(COMANDOS)) throw EvmErro("Comando desconhecido: " + nome);
  a.Comando = comando->Comando;
  std::size_t i = 1;
  // The two test commands may skip the task: when the next argument holds '=', it is read as a key
  // instead, so "testar-banco servidor=x" tests only the values given.
  const bool testar = a.Comando == TComando::TestarBanco || a.Comando == TComando::TestarRemoto;
  if (comando->ComTarefa &&
      !(testar && i < AArgumentos.size() && AArgumentos[i].find('=') != std::string::npos)) {
    // A missing task, or one starting with '-', is refused, so a flag is never taken as a task
    // name.
    if (i >= AArgumentos.size() || AArgumentos[i].starts_with("-"))
      throw EvmErro(std::string("Informe a tarefa: ") + comando->Nome +
                    (a.Comando == TComando::Incluir ? " banco|arquivo" : " TAREFA"));
    a.Tarefa = AArgumentos[i++];
  }
  // For incluir the task slot holds the kind, which must be exactly "banco" or "arquivo".
  if (a.Comando == TComando::Incluir && a.Tarefa != "banco" && a.Tarefa != "arquivo")
    throw EvmErro("Tipo de tarefa desconhecido: " + a.Tarefa + " (banco ou arquivo)");
  // testar-email takes one optional recipients argument; anything after it ends as "Argumento
  // inesperado".
  if (a.Comando == TComando::TestarEmail && i < AArgumentos.size() &&
      !AArgumentos[i].starts_with("-"))
    a.Destinatarios = AArgumentos[i++];
  // --ini and --sem-conexao count only for incluir and alterar; keys are accepted for those and
  // for the two test commands, and any other argument is refused.
  const bool edicao = a.Comando == TComando::Incluir || a.Comando == TComando::Alterar;
  for (; i < AArgumentos.size(); ++i) {
    const std::string& arg = AArgumentos[i];
    if (edicao && arg == "--ini")
      a.LerIni = true;
    else if (edicao && arg == "--sem-conexao")
      a.SemConexao = true;
    else if ((edicao || testar) && !arg.starts_with("-") && arg.find('=') != std::string::npos)
      LerChaveValor(a, arg);
    else
      throw EvmErro("Argumento inesperado: " + arg);
  }
  if (a.Comando == TComando::Alterar && a.Valores.empty() && !a.LerIni)
    throw EvmErro("Nada a alterar: informe CHAVE=VALOR ou --ini");
  // With --ini, standard input carries the section, so it cannot also supply passwords marked "-";
  // that mix is refused.
  if (a.LerIni && std::any_of(a.Valores.begin(), a.Valores.end(), [](const auto& AValor) {
        return ChaveSenha(AValor.first) && AValor.second == "-";
      }))
    throw EvmErro("Com --ini a entrada padrão traz a seção: as senhas vão nela, embaralhadas");
  return a;
}

}  // namespace velmarith
