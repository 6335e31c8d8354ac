// Writes the task store bench/velocidade.sh runs: a database task that
// dumps "bench" into a ZIP with a password, and a file task in archive mode
// with the same password, both keeping one copy with time stamps.
//   bench_tarefas_velocidade TAREFAS.INI PORTA SENHA DESTINO_BANCO ORIGEM DESTINO_ARQUIVOS
#include <cstdio>
#include <string>

#include "Comum/IniFile.h"
#include "Comum/untUtil.h"

using namespace velmarith;

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "uso: %s TAREFAS.INI PORTA SENHA DESTINO_BANCO ORIGEM DESTINO_ARQUIVOS\n",
                 argv[0]);
    return 2;
  }
  TIniFile tarefas(argv[1]);
  const std::string senha = TvmUtil::EncodeString(argv[3]);
  tarefas.WriteStrings("{BANCO}", {{"tipo", "Banco de dados"},
                                   {"nome_tarefa", "BANCO"},
                                   {"servidor", "127.0.0.1"},
                                   {"porta", argv[2]},
                                   {"usuario", "bench"},
                                   {"senha", TvmUtil::EncodeString("bench")},
                                   {"banco", "bench"},
                                   {"dia_semana", ";"},
                                   {"horario", "23:30:00"},
                                   {"destino", argv[4]},
                                   {"manter", "1"},
                                   {"compactar", "Sim"},
                                   {"compactar_senha", senha},
                                   {"utilizar_marca_tempo", "Sim"}});
  tarefas.WriteStrings("{ARQUIVOS}", {{"tipo", "Arquivo"},
                                      {"nome_tarefa", "ARQUIVOS"},
                                      {"origem", argv[5]},
                                      {"dia_semana", ";"},
                                      {"horario", "23:30:00"},
                                      {"destino", argv[6]},
                                      {"manter", "1"},
                                      {"compactar", "Sim"},
                                      {"compactar_senha", senha},
                                      {"utilizar_marca_tempo", "Sim"}});
  return 0;
}
