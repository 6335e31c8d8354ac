#pragma once
// The checks a task passes before it is written, shared by the manager's
// editors and the command line (Tarefas_Copias), so the two never disagree:
// what one refuses the other refuses with the same message.
//
// Two layers. ValidarTarefaBanco/ValidarTarefaArquivo check a task as the
// editors hold it (their messages, the first failing check first).
// ValidarTextoChave checks one stored value as typed by hand: the editors'
// controls cannot hold a time, a number or a yes/no that is not one, so
// such a value is refused here rather than silently turned into a default.
// Everything raises EvmErro with the text the user sees; nothing is written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Comum/Tarefas/DadosTarefa.h"

namespace velmarith {

// The control of the editors a problem belongs to, so an editor can take
// the user there.
enum class TCampoTarefa {
  Nome,
  Conexao,  // the server, as the connect dialog fills it
  Usuario,
  Senha,
  Banco,
  Origem,
  Dias,
  Destino,
  SenhaZip,
  EventosPreBackup,
  EventosPosBackup,
  CopiaExterna,
  TipoExecucao,   // the kind of run of a file task
  CompletaACada,  // its full every N runs
  Retencao,       // retention by age, both kinds
};
struct TProblemaTarefa {
  TCampoTarefa Campo;
  std::string Mensagem;
};

// Every problem of the task, in the order of the checks below, at most one
// per control; empty when the task may be written.
std::vector<TProblemaTarefa> ProblemasTarefaBanco(const TDadosTarefaBanco& ATarefa);
std::vector<TProblemaTarefa> ProblemasTarefaArquivo(const TDadosTarefaArquivo& ATarefa);

// Raise the editors' messages, the first failing check first. The passwords
// are checked last: one that could not come back from the file unchanged is
// refused rather than stored.
void ValidarTarefaBanco(const TDadosTarefaBanco& ATarefa);
void ValidarTarefaArquivo(const TDadosTarefaArquivo& ATarefa);
// The kind of run and the retention by age of a file task alone, with the
// editors' messages (the first problem raised): what the service checks
// before a run, taking the rest of the task as stored.
void ValidarExecucaoArquivo(const TDadosTarefaArquivo& ATarefa);
// The off-site destination's part of both: what the chosen protocol needs,
// the characters the file can hold, a password that can be stored, a port
// and a limit the editor's boxes can show.
void ValidarDestinoRemoto(const TDestinoRemoto& ADestino);

// The highest "full every N runs" and the highest count of each retention
// by age (days, weeks, months, years): the editors' boxes.
inline constexpr int COMPLETA_A_CADA_MAXIMO = 1000;
inline constexpr int RETENCAO_MAXIMA = 1000;

// The highest upload limit of an off-site copy, in KiB/s (the editor's box).
inline constexpr int64_t LIMITE_ENVIO_MAXIMO = 10'000'000;

// A stored time as the editors' time box reads it: "hh:nn" or "hh:nn:ss",
// the hour with one or two digits; nullopt for anything else (the box then
// shows midnight). The result is how the editors write it back, "hh:nn".
std::optional<std::string> LerHorario(const std::string& AValor);
// A stored keep count as the editors' spin box reads it: an optional sign
// and decimal digits in the int range, blanks around it ignored.
std::optional<int> LerManter(const std::string& AValor);

// What the editors' time and keep-count boxes make of the values read: a
// time they cannot read becomes midnight, a count that is no number 0; both
// are then written in the boxes' form ("hh:nn", a plain decimal).
void AjustarComoEditor(TAgendamento& AAgendamento);

// One value given by hand for AChave (its stored form): a time, a number, a
// yes/no, a day list, a protocol the editors can show, a kind of run, a
// count in its range, text Windows-1252 can hold. Keys without a rule pass.
void ValidarTextoChave(const std::string& AChave, const std::string& AValor);

}  // namespace velmarith
