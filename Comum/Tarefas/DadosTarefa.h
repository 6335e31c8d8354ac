#pragma once
// What the task editors read from and write to a section of tarefas.ini,
// without widgets: the editors map these values onto their controls, and the
// tests check the bytes these functions leave in the file. Keys, defaults
// and order come from ChavesTarefa.h.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Comum/RetencaoCopias.h"
#include "Comum/Tarefas/ChavesTarefa.h"
#include "Comum/TipoExecucao.h"
#include "Remoto/DestinoRemoto.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

class TIniFile;

inline constexpr const char* TIPO_BANCO_DADOS = "Banco de dados";
inline constexpr const char* TIPO_ARQUIVO = "Arquivo";

using TValoresSecao = std::vector<std::pair<std::string, std::string>>;
using TDiasSemana = std::array<bool, 7>;  // 0 Sunday .. 6 Saturday

// Full path of an INI file of the folder the manager works in.
std::string CaminhoIni(const std::string& ADiretorio, const char* AArquivo);

// Day list: ";" and the checked days ascending, separated by ","; empty when
// none. Reading takes the days after ";" as checked (those before it are in
// the undetermined state, which the editors show unchecked); a number above
// 6 or any character but digits, "," and ";" leaves every day unchecked.
std::string EscreverDiasSemana(const TDiasSemana& ADias);
TDiasSemana LerDiasSemana(const std::string& AValor);
bool AlgumDia(const TDiasSemana& ADias);

// A file task's kind of run (keys tipo_execucao, completa_a_cada,
// completa_dias, after recuperar_perdidas; written only when the kind is
// not Completa or the section already holds them). With Incremental or
// Diferencial, a run is full when the chain has no full yet, every
// CompletaACada runs (counting the full; 0: never by count) and on the
// days of CompletaDias.
struct TExecucaoArquivo {
  TTipoExecucao Tipo = TTipoExecucao::Completa;
  int CompletaACada = 0;
  TDiasSemana CompletaDias{};
  bool NoArquivo = false;  // the section held one of these keys
};

// The schedule, destination, keep-count and zip settings both kinds of task
// have. Passwords are in clear here.
struct TAgendamento {
  TDiasSemana Dias{};
  std::string Horario = "00:00:00";
  std::string Destino;
  std::string Manter = "0";
  bool Compactar = false;
  std::string SenhaZip;
  bool UtilizarMarcaTempo = true;
  TCriptografiaZip CriptografiaZip = TCriptografiaZip::Tradicional;
  // Successful runs are mailed too (key "email_sucesso", written after every
  // other key of the task).
  bool EmailSucesso = false;
  // A run missed while the service was stopped is made at its next start
  // (key "recuperar_perdidas", written after every other key of the task).
  bool RecuperarPerdidas = false;
  TRetencaoIdade Retencao;
  bool RetencaoNoArquivo = false;  // the section held a reter_* key
};

struct TDadosTarefaBanco {
  std::string NomeTarefa, Servidor, Porta, Usuario, Senha, Banco;
  TAgendamento Agendamento;
  bool TestarRestauracao = false;  // key "testar_restauracao", after the others
  TDestinoRemoto Remoto;           // keys "remoto_*", after all of the above
  // The section held remoto_protocolo: its keys are written even when the
  // copy is switched off, so switching it off reaches the file.
  bool RemotoNoArquivo = false;
};

struct TDadosTarefaArquivo {
  std::string NomeTarefa;
  std::vector<std::string> Origem, EventosPreBackup, EventosPosBackup;
  TAgendamento Agendamento;
  bool VerificarConteudo = false;  // a folder copy compared byte by byte
  TDestinoRemoto Remoto;           // keys "remoto_*", after all of the above
  bool RemotoNoArquivo = false;    // as in TDadosTarefaBanco
  TExecucaoArquivo Execucao;       // after recuperar_perdidas, before reter_*
};

// The section name of a new task: a fresh GUID. Raises when the system
// cannot make one, rather than writing a task without a name.
std::string NovaSecao();

TAgendamento LerAgendamento(const TIniFile& AIni, const std::string& ASecao);
TDadosTarefaBanco LerTarefaBanco(const TIniFile& AIni, const std::string& ASecao);
TDadosTarefaArquivo LerTarefaArquivo(const TIniFile& AIni, const std::string& ASecao);
// The same through any reader (the command line's merged values);
// ARemotoNoArquivo: the section holds remoto_protocolo.
TDadosTarefaBanco LerTarefaBanco(const TLeitorTarefa& ALeitor, bool ARemotoNoArquivo);
TDadosTarefaArquivo LerTarefaArquivo(const TLeitorTarefa& ALeitor, bool ARemotoNoArquivo);

// The keys in the order the editors write them.
TValoresSecao ValoresTarefaBanco(const TDadosTarefaBanco& ATarefa);
TValoresSecao ValoresTarefaArquivo(const TDadosTarefaArquivo& ATarefa);

// Event text of a file task: the kind, "," and the argument. An argument
// that holds a comma or a double quote is enclosed in double quotes, inner
// quotes doubled: the service splits an event at commas outside quotes, so
// it then runs exactly the file that was chosen.
inline constexpr const char* EVENTO_INICIAR_SERVICO = "START_SERVICE";
inline constexpr const char* EVENTO_PARAR_SERVICO = "STOP_SERVICE";
inline constexpr const char* EVENTO_EXECUTAR = "EXEC";
inline constexpr const char* EVENTO_FINALIZAR = "TERMINATE";
std::string TextoEvento(const std::string& ATipo, const std::string& AArgumento);

// The form in which a value is written so that the INI reader, which trims
// blanks and takes off one pair of enclosing quotes, gives back exactly the
// value: such a value is enclosed in one more pair of double quotes. A list
// whose first and last items are quoted is the case that matters.

// Writes the task into its section in one atomic write; keys the editor does
// not know stay where they are.
void GravarSecao(const std::string& ACaminho, const std::string& ASecao,
                 const TValoresSecao& AValores);

}  // namespace velmarith
