/*
 * Writes progress lines for a person watching the service in a terminal. Each announcement builds
 * its text and passes it to Linha. Linha prefixes the current time and writes the line to standard
 * error with one call, and only when standard error is a terminal. TextoFimExecucao also serves
 * alone as the one-line summary of a finished run.
 */
#include "Estado/AvisosTerminal.h"

#include <cstdio>

#include "Comum/DataHora.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Comum/TextoTamanho.h"
#include "Plataforma/Terminal.h"

namespace velmarith {
namespace {

void Linha(const std::string& ATexto) {
  // Tested first, so nothing is formatted when no terminal would show it.
  if (!plataforma::ErroEhTerminal()) return;
  const std::string linha =
      FormatarDataHora(TRelogioSistema::Instancia().Agora()) + " " + ATexto + "\n";
  // The line goes out in one fputs and is flushed at once, so lines from different threads do not
  // mix and each appears as it happens.
  std::fputs(linha.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string TextoFimExecucao(const TEstadoTarefa& T) {
  std::string texto = T.Nome + ": " + T.Resultado + " em " + TextoDuracao(T.Duracao);
  // A failure shows its error and no size. Every other result shows the size, and "com avisos"
  // also shows what was left out.
  if (T.Resultado == RESULTADO_FALHA) {
    texto += ": " + T.Erro;
  } else {
    texto += ", " + TextoMegabytes(T.Tamanho);
    if (T.Resultado == RESULTADO_AVISOS) texto += ": " + T.Avisos;
  }
  // Only this run's copy: its end is this run's.
  if (!T.RemotoResultado.empty() && T.RemotoFim == T.Fim) {
    texto += "; cópia externa: " + T.RemotoDestino;
    if (T.RemotoResultado != RESULTADO_SUCESSO) texto += " (falha)";
  }
  return texto;
}

void AnunciarInicioServico(const std::string& AVersao, const std::string& APasta) {
  // Tested before the tasks file is opened, so no file is read when no line would appear.
  if (!plataforma::ErroEhTerminal()) return;
  size_t tarefas = 0;
  try {
    // The task count is the number of sections in the tasks file.
    tarefas = TIniFile(APasta + ARQUIVO_TAREFAS).Secoes().size();
  } catch (const std::exception&) {
    // Counted as none; the first pass reports what is wrong with the file.
  }
  Linha("Velmarith Backup " + AVersao + " iniciado: arquivos INI em " + APasta + ", " +
        std::to_string(tarefas) + " tarefa(s)");
}

void AnunciarParadaServico(int ABancosEmExecucao) {
  if (ABancosEmExecucao > 0)
    Linha("Parando: aguardando " + std::to_string(ABancosEmExecucao) +
          " backup(s) de banco de dados em execução");
  else
    Linha("Serviço parado");
}

void AnunciarInicioExecucao(const TEstadoTarefa& T) {
  Linha("Início: " + T.Nome + " " + T.Secao + " (" + T.Tipo + ")");
}

void AnunciarFimExecucao(const TEstadoTarefa& T) { Linha("Fim: " + TextoFimExecucao(T)); }

}  // namespace velmarith
