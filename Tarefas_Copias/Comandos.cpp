/*
 * Carries out each parsed Tarefas_Copias command against tarefas.ini and the other files of the
 * given folder, writing results on ES.Saida. ExecutarComando dispatches on the command. The
 * editing and test commands first turn the arguments into stored form with ValoresArmazenados,
 * which merges an INI section from standard input with the CHAVE=VALOR pairs, reads passwords and
 * joins list items. The result then goes to LerEdicao or GravarEdicao. Passwords are read through
 * LerSenha in the order their keys appear on the line.
 */
#include "Comandos.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "Comum/ContaEmail.h"
#include "Comum/IniConteudo.h"
#include "Comum/IniFile.h"
#include "Comum/ListaTexto.h"
#include "Comum/Tarefas/CadastroTarefas.h"
#include "Comum/Tarefas/TestesConexao.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Comum/untUtil.h"
#include "EdicaoTarefa.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

// Indexed by the day digit, 0 to 6, Sunday first.
const char* const DIAS[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};

// The days as the service tests them (a day's digit anywhere), then the time.
std::string Agenda(const std::string& ADias, const std::string& AHorario) {
  // For ADias ";1,3,5" and AHorario "08:00" the result is "seg,qua,sex 08:00"; other characters
  // are ignored, and a value with no digit from 0 to 6 gives "nunca" with no time.
  std::string dias;
  for (int dia = 0; dia < 7; ++dia)
    if (ADias.find(static_cast<char>('0' + dia)) != std::string::npos)
      dias += (dias.empty() ? "" : ",") + std::string(DIAS[dia]);
  return dias.empty() ? "nunca" : dias + " " + AHorario;
}

void Listar(const std::string& ADiretorio, std::ostream& ASaida) {
  // Prints one tab-separated line per task: section, name, kind, schedule and destination.
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  for (const TLinhaTarefa& t : ListarTarefas(ADiretorio)) {
    const TLeitorTarefa l(ini, t.Id);
    ASaida << t.Id << '\t' << t.NomeTarefa << '\t' << t.Tipo << '\t'
           << Agenda(l.Texto(CHAVE_DIA_SEMANA), l.Texto(CHAVE_HORARIO)) << '\t'
           << l.Texto(CHAVE_DESTINO) << '\n';
  }
}

// The section as stored, in file order; a password only says whether it is set.
void Mostrar(const std::string& ADiretorio, const std::string& ASecao, std::ostream& ASaida) {
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  ASaida << '[' << ASecao << "]\n";
  // The output has the form LerSecaoIni reads, and "(definida)" is skipped there, so a shown
  // section can be given back with --ini without touching stored passwords.
  for (const std::string& chave : ini.ReadSection(ASecao)) {
    const std::string valor = ini.ReadString(ASecao, chave, "");
    ASaida << chave << '=' << (ChaveSenha(chave) && !valor.empty() ? "(definida)" : valor) << '\n';
  }
}

void Historico(const std::string& ADiretorio, const std::string& ASecao, std::ostream& ASaida) {
  // One tab-separated line per entry: date and time, size, destination.
  for (const TLinhaHistorico& h : ListarHistorico(ADiretorio, ASecao))
    ASaida << h.DataHora << '\t' << h.Tamanho << '\t' << h.Destino << '\n';
}

// A password typed without echo, or the next line of standard input.
std::string LerSenha(TEntradaSaida& ES, const std::string& APergunta) {
  // With a terminal the password is typed without echo; otherwise each call takes the next line of
  // standard input.
  if (ES.EntradaTerminal) return ES.LerSenhaTerminal(APergunta);
  std::string linha;
  if (!std::getline(ES.Entrada, linha))
    throw EvmErro("Senha não informada: a entrada padrão terminou");
  // A trailing carriage return is dropped, so input with CRLF line ends gives the same password.
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

std::string Embaralhar(TEntradaSaida& ES) {
  const std::string senha = LerSenha(ES, "Senha: ");
  // Only a password typed on the terminal is asked twice; one from standard input is taken as is,
  // then checked before it is scrambled.
  if (ES.EntradaTerminal && LerSenha(ES, "Repita a senha: ") != senha)
    throw EvmErro("As senhas digitadas não conferem");
  TvmUtil::ValidarSenhaArmazenavel(senha);
  return TvmUtil::EncodeString(senha);
}

// The items of a list key as the editor adds them: a source by its full
// path; an event as its kind, "," and its argument (TERMINATE: the program's
// file name only), quoted where the service would split it.
std::vector<std::string> ItensLista(const std::string& AChave,
                                    const std::vector<std::string>& AItens) {
  std::vector<std::string> itens;
  for (const std::string& item : AItens) {
    if (AChave == CHAVE_ORIGEM.Nome) {
      // A relative source is made absolute against the working directory and normalised:
      // "dados/../fotos" run in /home/x gives "/home/x/fotos".
      itens.push_back(std::filesystem::absolute(item).lexically_normal().string());
      continue;
    }
    const std::size_t virgula = item.find(',');
    const std::string tipo = item.substr(0, virgula);
    // An item with no comma has an empty argument and is refused below.
    const std::string argumento = virgula == std::string::npos ? "" : item.substr(virgula + 1);
    if (tipo != EVENTO_INICIAR_SERVICO && tipo != EVENTO_PARAR_SERVICO && tipo != EVENTO_EXECUTAR &&
        tipo != EVENTO_FINALIZAR)
      throw EvmErro("Evento desconhecido: \"" + item + "\". Use START_SERVICE,SERVIÇO, " +
                    "STOP_SERVICE,SERVIÇO, EXEC,PROGRAMA ou TERMINATE,PROGRAMA");
    if (argumento.empty()) throw EvmErro("Evento sem argumento: \"" + item + "\"");
    // For TERMINATE only the file name is kept, so "TERMINATE,/opt/app/srv" keeps "srv";
    // TextoEvento joins kind and argument.
    itens.push_back(TextoEvento(tipo, tipo == EVENTO_FINALIZAR
                                          ? std::filesystem::path(argumento).filename().string()
                                          : argumento));
  }
  return itens;
}

// The values in their stored form: list keys given one item at a time are
// joined as list text, passwords given as "-" are read and scrambled.
TValoresSecao ValoresArmazenados(const TArgumentosTarefas& A, TEntradaSaida& ES) {
  TValoresSecao valores;
  // INI values go first, so a CHAVE=VALOR for the same key, added later, wins when LerEdicao fills
  // its map.
  if (A.LerIni) {
    for (auto& [chave, valor] : LerSecaoIni(ES.Entrada)) {
      if (ChaveSenha(chave) && valor == "(definida)") continue;  // as shown: keep it
      valores.emplace_back(chave, valor);
    }
  }
  // Repeated list keys are gathered into one list: "origem=a origem=b" gives both items. An empty
  // "origem=" still creates the list but adds nothing, which yields an empty list.
  std::vector<std::pair<std::string, std::vector<std::string>>> listas;
  for (const auto& [chave, valor] : A.Valores) {
    if (chave == CHAVE_ORIGEM.Nome || chave == CHAVE_EVENTOS_PRE_BACKUP.Nome ||
        chave == CHAVE_EVENTOS_POS_BACKUP.Nome) {
      auto lista = std::find_if(listas.begin(), listas.end(),
                                [&](const auto& AL) { return AL.first == chave; });
      if (lista == listas.end()) lista = listas.insert(listas.end(), {chave, {}});
      if (!valor.empty()) lista->second.push_back(valor);
    } else if (ChaveSenha(chave)) {
      const std::string senha = LerSenha(ES, "Senha (" + chave + "): ");
      TvmUtil::ValidarSenhaArmazenavel(senha);
      valores.emplace_back(chave, TvmUtil::EncodeString(senha));
    } else if ((chave == CHAVE_DIA_SEMANA.Nome || chave == CHAVE_COMPLETA_DIAS.Nome) &&
               !valor.empty() && valor[0] != ';') {
      valores.emplace_back(chave, ";" + valor);  // a ";" would end the shell's command
    } else {
      valores.emplace_back(chave, valor);
    }
  }
  // Each list goes after all other values as one entry, joined by EscreverListaTexto.
  for (const auto& [chave, itens] : listas)
    valores.emplace_back(chave, EscreverListaTexto(ItensLista(chave, itens)));
  return valores;
}

// testar-banco and testar-remoto: the task's settings, with the values
// given laid over them (or only the values given, without a task).
void Testar(const TArgumentosTarefas& A, const std::string& ADiretorio, TEntradaSaida& ES) {
  TEdicaoTarefa edicao;
  // With no task the values are read as a new database task; with a task, LerEdicao takes the kind
  // from the file instead.
  edicao.Tipo = TIPO_BANCO_DADOS;
  if (!A.Tarefa.empty()) edicao.Secao = LocalizarTarefa(ADiretorio, A.Tarefa);
  edicao.Valores = ValoresArmazenados(A, ES);
  const TTarefaEditada t = LerEdicao(ADiretorio, edicao);
  if (A.Comando == TComando::TestarBanco) {
    // A file task given to testar-banco is refused.
    if (!t.Banco) throw EvmErro("A tarefa " + A.Tarefa + " não é de banco de dados");
    if (t.TarefaBanco.Servidor.empty())
      throw EvmErro("Configuração para conexão com o banco de dados não informada");
    TestarConexao(ParametrosConexao(t.TarefaBanco));
    ES.Saida << "Conexão estabelecida com " << t.TarefaBanco.Servidor << '\n';
    return;
  }
  // Refused unless the remote settings read as active.
  if (!t.Remoto().Ativo()) throw EvmErro("A tarefa não tem cópia externa (remoto_protocolo)");
  ValidarDestinoRemoto(t.Remoto());
  ES.Saida << TestarDestinoRemoto(t.Remoto()) << '\n';
}

void Editar(const TArgumentosTarefas& A, const std::string& ADiretorio, TEntradaSaida& ES) {
  TEdicaoTarefa edicao;
  // incluir takes the kind from the task slot and gets a new section; alterar edits the section
  // that LocalizarTarefa finds.
  if (A.Comando == TComando::Incluir)
    edicao.Tipo = A.Tarefa == "banco" ? TIPO_BANCO_DADOS : TIPO_ARQUIVO;
  else
    edicao.Secao = LocalizarTarefa(ADiretorio, A.Tarefa);
  edicao.Valores = ValoresArmazenados(A, ES);
  // GravarEdicao runs this test only when connection values changed; --sem-conexao leaves it
  // empty.
  if (!A.SemConexao) edicao.TestarConexao = TestarConexao;
  const std::string secao = GravarEdicao(ADiretorio, edicao);
  // Prints the section written, which for incluir is the new section.
  ES.Saida << secao << '\n';
}

}  // namespace

TValoresSecao LerSecaoIni(std::istream& AEntrada) {
  TValoresSecao valores;
  std::string linha;
  int secoes = 0;
  // Lines are counted from 1 for the messages; blank lines and lines starting with ';' or '#'
  // after blanks are skipped.
  for (int numero = 1; std::getline(AEntrada, linha); ++numero) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const std::size_t inicio = linha.find_first_not_of(" \t");
    if (inicio == std::string::npos || linha[inicio] == ';' || linha[inicio] == '#') continue;
    if (linha[inicio] == '[') {
      // The first "[...]" line is ignored whatever it names; a second one is refused.
      if (++secoes > 1)
        throw EvmErro("A entrada traz mais de uma seção (linha " + std::to_string(numero) + ")");
      continue;
    }
    // The line splits at its first '=', so a value may itself hold '='.
    const std::size_t igual = linha.find('=');
    if (igual == std::string::npos)
      throw EvmErro("Linha " + std::to_string(numero) + " da entrada sem \"=\": " + linha);
    const std::string nome = linha.substr(0, igual), valor = linha.substr(igual + 1);
    std::string chave(TIniConteudo::LimparValor(nome));
    for (char& c : chave)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // "tipo" is accepted here, unlike on the command line, so a shown section can be given back
    // whole; LerEdicao then refuses a different kind.
    if (chave != CHAVE_TIPO.Nome && !ChaveConhecida(chave))
      throw EvmErro("Chave desconhecida na linha " + std::to_string(numero) + ": " + chave);
    valores.emplace_back(chave, std::string(TIniConteudo::LimparValor(valor)));
  }
  return valores;
}

void ExecutarComando(const TArgumentosTarefas& A, const std::string& ADiretorio,
                     TEntradaSaida& ES) {
  switch (A.Comando) {
    case TComando::Ajuda:
      ES.Saida << USO_TAREFAS;
      return;
    case TComando::Listar:
      return Listar(ADiretorio, ES.Saida);
    case TComando::Mostrar:
      // Mostrar, Historico and Remover first resolve the task, by name or section, through
      // LocalizarTarefa.
      return Mostrar(ADiretorio, LocalizarTarefa(ADiretorio, A.Tarefa), ES.Saida);
    case TComando::Historico:
      return Historico(ADiretorio, LocalizarTarefa(ADiretorio, A.Tarefa), ES.Saida);
    case TComando::Incluir:
    case TComando::Alterar:
      return Editar(A, ADiretorio, ES);
    case TComando::Remover: {
      const std::string secao = LocalizarTarefa(ADiretorio, A.Tarefa);
      RemoverTarefa(ADiretorio, secao);
      ES.Saida << secao << '\n';
      return;
    }
    case TComando::Embaralhar:
      ES.Saida << Embaralhar(ES) << '\n';
      return;
    case TComando::TestarBanco:
    case TComando::TestarRemoto:
      return Testar(A, ADiretorio, ES);
    case TComando::TestarEmail: {
      const TConfiguracao config = LerConfiguracao(ADiretorio);
      ES.Saida << "E-mail de teste enviado. Resposta do servidor: "
               << EnviarEmailTeste(LerContaEmail(), config.Identificacao,
                                   A.Destinatarios.empty() ? config.Destinatarios : A.Destinatarios)
               << '\n';
      return;
    }
  }
}

}  // namespace velmarith
