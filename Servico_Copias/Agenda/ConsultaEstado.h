#pragma once
// /ESTADO: the state of the service and of every task of the task store, as
// text for people or as JSON for scripts, and an exit status a monitoring
// check can use (OpcoesPrograma.h): SAIDA_SUCESSO when the service runs and
// every task's last run succeeded, SAIDA_SERVICO_PARADO when no service runs
// on the folder, else SAIDA_TAREFA_COM_PROBLEMA when a task's last run
// failed, was missed or left files out.

#include <string>

#include "Comum/DataHora.h"

namespace velmarith {

// APasta: the folder of the INI files, ending with "/". Prints on standard
// output and returns the exit status.
int MostrarEstado(const std::string& APasta, const TRelogio& ARelogio, bool AJson);

// The JSON text /ESTADO --json prints (one object; see the README for its
// members), with the exit status it goes with.
std::string TextoEstadoJson(const std::string& APasta, const TDataHora& AAgora, int& ACodigo);

}  // namespace velmarith
