#pragma once
// The keys of a task's section of tarefas.ini: each key's name and the value
// the task editors take when it is missing, in the order the editors write
// them. The manager's reader and writers and the service's reads name keys
// only through this table; the off-site copy's keys ("remoto_*") belong to
// Remoto/DestinoRemoto and are written between verificar_conteudo and
// email_sucesso.
//
// The service reads two keys with a default of its own, kept as it always
// was: horario ("00:00", HORARIO_PADRAO_SERVICO) and porta (3306 when empty
// or not a number, PORTA_PADRAO_SERVICO). Its integers (porta, manter) are
// read as TIniFile::ReadInteger reads them and outside the int range give
// the default.
//
// TLeitorTarefa reads through a function (key, default) -> value, so the
// same reads serve a TIniFile section and a TSecaoIni. It raises only what
// that function raises. Not shared between threads.

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "Comum/Agendamento.h"
#include "Comum/Relatorios.h"
#include "Remoto/DestinoRemoto.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

struct TChaveTarefa {
  const char* Nome;
  const char* Padrao;
};

inline constexpr const char* VALOR_SIM = "Sim";
inline constexpr const char* VALOR_NAO = "Não";

inline constexpr TChaveTarefa CHAVE_TIPO{"tipo", ""};
inline constexpr TChaveTarefa CHAVE_NOME_TAREFA{"nome_tarefa", ""};
// Database task.
inline constexpr TChaveTarefa CHAVE_SERVIDOR{"servidor", ""};
inline constexpr TChaveTarefa CHAVE_PORTA{"porta", ""};
inline constexpr TChaveTarefa CHAVE_USUARIO{"usuario", ""};
inline constexpr TChaveTarefa CHAVE_SENHA{"senha", ""};  // scrambled
inline constexpr TChaveTarefa CHAVE_BANCO{"banco", ""};
// File task: lists of comma-separated items.
inline constexpr TChaveTarefa CHAVE_ORIGEM{"origem", ""};
inline constexpr TChaveTarefa CHAVE_EVENTOS_PRE_BACKUP{"eventos_pre_backup", ""};
inline constexpr TChaveTarefa CHAVE_EVENTOS_POS_BACKUP{"eventos_pos_backup", ""};
// Both kinds.
inline constexpr TChaveTarefa CHAVE_DIA_SEMANA{"dia_semana", ""};
inline constexpr TChaveTarefa CHAVE_HORARIO{"horario", "00:00:00"};
inline constexpr TChaveTarefa CHAVE_DESTINO{"destino", ""};
inline constexpr TChaveTarefa CHAVE_MANTER{"manter", "0"};
inline constexpr TChaveTarefa CHAVE_COMPACTAR{"compactar", VALOR_NAO};
inline constexpr TChaveTarefa CHAVE_COMPACTAR_SENHA{"compactar_senha", ""};  // scrambled
inline constexpr TChaveTarefa CHAVE_UTILIZAR_MARCA_TEMPO{"utilizar_marca_tempo", VALOR_SIM};
inline constexpr TChaveTarefa CHAVE_COMPACTAR_CRIPTOGRAFIA{CHAVE_CRIPTOGRAFIA_ZIP, ""};
inline constexpr TChaveTarefa CHAVE_TESTAR_RESTAURACAO{"testar_restauracao", VALOR_NAO};
inline constexpr TChaveTarefa CHAVE_VERIFICAR_CONTEUDO_TAREFA{CHAVE_VERIFICAR_CONTEUDO, VALOR_NAO};
inline constexpr TChaveTarefa CHAVE_EMAIL_SUCESSO_TAREFA{CHAVE_EMAIL_SUCESSO, VALOR_NAO};
inline constexpr TChaveTarefa CHAVE_RECUPERAR_PERDIDAS_TAREFA{CHAVE_RECUPERAR_PERDIDAS, VALOR_NAO};
// File task: the kind of run ("Completa", "Incremental", "Diferencial"),
// a full run every N runs (0: only when the chain has none) and the days
// (same form as dia_semana) whose runs are full.
inline constexpr TChaveTarefa CHAVE_TIPO_EXECUCAO{"tipo_execucao", "Completa"};
inline constexpr TChaveTarefa CHAVE_COMPLETA_A_CADA{"completa_a_cada", "0"};
inline constexpr TChaveTarefa CHAVE_COMPLETA_DIAS{"completa_dias", ""};
// Both kinds: retention by age. Any of them above 0 replaces manter: the
// last copy of each of the last N days, weeks, months and years is kept.
inline constexpr TChaveTarefa CHAVE_RETER_DIARIAS{"reter_diarias", "0"};
inline constexpr TChaveTarefa CHAVE_RETER_SEMANAIS{"reter_semanais", "0"};
inline constexpr TChaveTarefa CHAVE_RETER_MENSAIS{"reter_mensais", "0"};
inline constexpr TChaveTarefa CHAVE_RETER_ANUAIS{"reter_anuais", "0"};

// Every key above, in the order the editors write them (a database task
// skips the file task's keys, verificar_conteudo and the kind of run, a
// file task the database keys and testar_restauracao).
inline constexpr std::array<TChaveTarefa, 29> CHAVES_TAREFA = {
    CHAVE_TIPO,
    CHAVE_NOME_TAREFA,
    CHAVE_SERVIDOR,
    CHAVE_PORTA,
    CHAVE_USUARIO,
    CHAVE_SENHA,
    CHAVE_BANCO,
    CHAVE_ORIGEM,
    CHAVE_EVENTOS_PRE_BACKUP,
    CHAVE_EVENTOS_POS_BACKUP,
    CHAVE_DIA_SEMANA,
    CHAVE_HORARIO,
    CHAVE_DESTINO,
    CHAVE_MANTER,
    CHAVE_COMPACTAR,
    CHAVE_COMPACTAR_SENHA,
    CHAVE_UTILIZAR_MARCA_TEMPO,
    CHAVE_COMPACTAR_CRIPTOGRAFIA,
    CHAVE_TESTAR_RESTAURACAO,
    CHAVE_VERIFICAR_CONTEUDO_TAREFA,
    CHAVE_EMAIL_SUCESSO_TAREFA,
    CHAVE_RECUPERAR_PERDIDAS_TAREFA,
    CHAVE_TIPO_EXECUCAO,
    CHAVE_COMPLETA_A_CADA,
    CHAVE_COMPLETA_DIAS,
    CHAVE_RETER_DIARIAS,
    CHAVE_RETER_SEMANAIS,
    CHAVE_RETER_MENSAIS,
    CHAVE_RETER_ANUAIS,
};

inline constexpr const char* HORARIO_PADRAO_SERVICO = "00:00";
inline constexpr int PORTA_PADRAO_SERVICO = 3306;

class TIniFile;
class TSecaoIni;

class TLeitorTarefa {
 public:
  explicit TLeitorTarefa(TLeitorChave ALer) : FLer(std::move(ALer)) {}
  // Both read the snapshot they are given, which must outlive the reader.
  explicit TLeitorTarefa(const TSecaoIni& ASecao);
  TLeitorTarefa(const TIniFile& AIni, const std::string& ASecao);

  // The value, or the table's default when the key is missing.
  std::string Texto(const TChaveTarefa& AChave) const { return FLer(AChave.Nome, AChave.Padrao); }
  // The value, or APadrao: the service's own defaults.
  std::string Texto(const TChaveTarefa& AChave, const std::string& APadrao) const {
    return FLer(AChave.Nome, APadrao);
  }
  // True only for "Sim" (the table's default when missing).
  bool SimNao(const TChaveTarefa& AChave) const { return Texto(AChave) == VALOR_SIM; }
  // As TIniFile::ReadInteger; a value outside the int range gives APadrao.
  int Inteiro(const TChaveTarefa& AChave, int APadrao) const;
  // The off-site copy's keys.
  TDestinoRemoto Remoto() const { return LerDestinoRemoto(FLer); }

 private:
  TLeitorChave FLer;
};

}  // namespace velmarith
