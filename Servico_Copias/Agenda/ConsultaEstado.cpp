/*
 * Builds the /ESTADO report from three reads of the INI folder. Those are the service state file,
 * whether ServicoAtivo finds that file alive within LIMITE_SERVICO_ATIVO, and the per-task lines
 * MontarLinhasEstado prepares for the current time. MostrarEstado prints them as text or through
 * TextoEstadoJson, and both paths end in Codigo, so text and JSON give the same exit status. The
 * JSON is written by hand with Json and JsonOuNulo, merging each display line with that task's
 * stored state.
 */
#include "Agenda/ConsultaEstado.h"

#include <cstdio>

#include "Agenda/OpcoesPrograma.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/Tarefas/ResumoEstado.h"

namespace velmarith {
namespace {

// The service renews the state file every second.
constexpr std::chrono::seconds LIMITE_SERVICO_ATIVO{4};

// A task is a problem when it failed or was missed, or when its finished last run had warnings; a
// run still in progress is not judged by a warning result.
bool ComProblema(const TLinhaEstado& L) {
  return L.Falhou || L.Perdida || (!L.EmExecucao && L.Resultado == RESULTADO_AVISOS);
}

// A stopped service outranks task problems: the status is SAIDA_SERVICO_PARADO whatever the tasks
// say.
int Codigo(bool AServicoAtivo, const std::vector<TLinhaEstado>& ALinhas) {
  if (!AServicoAtivo) return SAIDA_SERVICO_PARADO;
  for (const auto& l : ALinhas)
    if (ComProblema(l)) return SAIDA_TAREFA_COM_PROBLEMA;
  return SAIDA_SUCESSO;
}

// A JSON string: the text is UTF-8 already; quotes, backslashes and
// control characters are escaped.
std::string Json(const std::string& ATexto) {
  std::string saida = "\"";
  for (const char c : ATexto) {
    // Bytes at or above 0x80 pass through unchanged, so UTF-8 sequences stay whole; only bytes
    // below 0x20 are escaped.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      saida += '\\';
      saida += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      saida += escape;
    } else {
      saida += c;
    }
  }
  return saida + "\"";
}

// Empty texts are null: "never", "none".
std::string JsonOuNulo(const std::string& ATexto) { return ATexto.empty() ? "null" : Json(ATexto); }

std::string JsonTarefa(const TLinhaEstado& L, const TEstadoTarefa* T) {
  // A task with no stored state is written from a default TEstadoTarefa, so its texts come out
  // null.
  const TEstadoTarefa vazio;
  const TEstadoTarefa& t = T ? *T : vazio;
  std::string j = "{\"secao\": " + Json(L.Secao) + ", \"nome\": " + Json(L.Nome) +
                  ", \"tipo\": " + Json(L.Tipo);
  j += ", \"ultimo_resultado\": " + JsonOuNulo(t.Resultado);
  j += ", \"ultimo_erro\": " + JsonOuNulo(t.Erro);
  j += ", \"avisos\": " + JsonOuNulo(t.Avisos);
  j += ", \"ultima_execucao_inicio\": " + JsonOuNulo(t.Inicio);
  j += ", \"ultima_execucao_fim\": " + JsonOuNulo(t.Fim);
  j += ", \"tipo_execucao\": " + JsonOuNulo(t.TipoExecucao);
  j += ", \"duracao_segundos\": " + std::to_string(t.Duracao);
  j += ", \"tamanho_bytes\": " + std::to_string(t.Tamanho);
  j += ", \"verificacao\": " + JsonOuNulo(t.Verificacao);
  j += ", \"ultimo_sucesso\": " + JsonOuNulo(t.UltimoSucesso);
  j += ", \"proxima_execucao\": " + JsonOuNulo(L.ProximaIso);
  j += std::string(", \"perdida\": ") + (L.Perdida ? "true" : "false");
  j += std::string(", \"com_problema\": ") + (ComProblema(L) ? "true" : "false");
  j += std::string(", \"em_execucao\": ") + (t.EmExecucao ? "true" : "false");
  j += std::string(", \"aguardando\": ") + (t.Aguardando ? "true" : "false");
  j += ", \"andamento\": ";
  // Progress details appear only while the task runs or waits; a negative Percentual means unknown
  // and is written as null.
  if (t.EmExecucao || t.Aguardando)
    j += "{\"etapa\": " + JsonOuNulo(t.Etapa) +
         ", \"arquivos_feitos\": " + std::to_string(t.ArquivosFeitos) +
         ", \"arquivos_total\": " + std::to_string(t.ArquivosTotal) +
         ", \"bytes_feitos\": " + std::to_string(t.BytesFeitos) +
         ", \"bytes_total\": " + std::to_string(t.BytesTotal) + ", \"percentual\": " +
         (L.Percentual < 0 ? std::string("null") : std::to_string(L.Percentual)) + "}";
  else
    j += "null";
  j += ", \"copia_externa\": ";
  // Present only once a remote result is stored; destination and result are then written as
  // strings, even when empty.
  if (!t.RemotoResultado.empty())
    j += "{\"destino\": " + Json(t.RemotoDestino) + ", \"resultado\": " + Json(t.RemotoResultado) +
         ", \"erro\": " + JsonOuNulo(t.RemotoErro) + ", \"fim\": " + JsonOuNulo(t.RemotoFim) + "}";
  else
    j += "null";
  return j + "}";
}

void ImprimirTexto(bool AAtivo, const TEstadoServico& AServico,
                   const std::vector<TLinhaEstado>& ALinhas) {
  if (AAtivo)
    std::printf("Serviço em execução desde %s\n", AServico.Inicio.c_str());
  else
    std::printf("Serviço parado: nenhuma tarefa será executada\n");
  for (const TLinhaEstado& l : ALinhas) {
    std::printf("\n%s %s\n", l.Nome.c_str(), l.Secao.c_str());
    // A file task's run says which kind it was; older state files do not.
    const TEstadoTarefa* estado = AServico.Tarefa(l.Secao);
    // The run kind is added only when there is a last run and its state records a kind.
    const std::string tipo = estado && !l.UltimaExecucao.empty() && !estado->TipoExecucao.empty()
                                 ? " (" + estado->TipoExecucao + ")"
                                 : std::string();
    std::printf("  Última execução: %s%s\n",
                l.UltimaExecucao.empty() ? "nunca" : l.UltimaExecucao.c_str(), tipo.c_str());
    if (!l.Resultado.empty()) std::printf("  Resultado: %s\n", l.Resultado.c_str());
    if (l.Falhou) std::printf("  Erro: %s\n", l.Erro.c_str());
    if (!l.Tamanho.empty()) std::printf("  Tamanho: %s\n", l.Tamanho.c_str());
    if (!l.Duracao.empty()) std::printf("  Duração: %s\n", l.Duracao.c_str());
    if (!l.Verificacao.empty()) std::printf("  Verificação: %s\n", l.Verificacao.c_str());
    if (!l.Remoto.empty()) std::printf("  Cópia externa: %s\n", l.Remoto.c_str());
    if (!l.Andamento.empty()) std::printf("  Andamento: %s\n", l.Andamento.c_str());
    if (!l.Etapa.empty()) std::printf("  Etapa: %s\n", l.Etapa.c_str());
    if (!l.Atraso.empty()) std::printf("  Iniciada com atraso: %s\n", l.Atraso.c_str());
    if (!l.Recuperada.empty())
      std::printf(
          "  Recuperada: a execução de %s, perdida com o serviço parado, foi feita ao "
          "iniciá-lo\n",
          l.Recuperada.c_str());
    std::printf("  Próxima execução: %s\n", l.Proxima.empty() ? "nenhuma" : l.Proxima.c_str());
    if (l.Perdida) std::printf("  Perdida: a última execução agendada não aconteceu\n");
  }
}

}  // namespace

std::string TextoEstadoJson(const std::string& APasta, const TDataHora& AAgora, int& ACodigo) {
  const TEstadoServico servico = LerEstado(APasta + ARQUIVO_ESTADO);
  const bool ativo = ServicoAtivo(APasta + ARQUIVO_ESTADO, LIMITE_SERVICO_ATIVO);
  const auto linhas = MontarLinhasEstado(APasta, AAgora);
  ACodigo = Codigo(ativo, linhas);
  // The start time is written only while the service runs; a stopped service gets inicio null even
  // if the file still holds one.
  std::string j = "{\"servico\": {\"em_execucao\": " + std::string(ativo ? "true" : "false") +
                  ", \"inicio\": " + JsonOuNulo(ativo ? servico.Inicio : std::string()) +
                  ", \"pasta\": " + Json(APasta) +
                  "}, \"codigo_saida\": " + std::to_string(ACodigo) + ", \"tarefas\": [";
  for (size_t i = 0; i < linhas.size(); ++i) {
    // Tasks are comma-separated, each on its own line; no tasks gives an empty array.
    if (i > 0) j += ", ";
    j += "\n  " + JsonTarefa(linhas[i], servico.Tarefa(linhas[i].Secao));
  }
  return j + "\n]}\n";
}

int MostrarEstado(const std::string& APasta, const TRelogio& ARelogio, bool AJson) {
  if (AJson) {
    int codigo = SAIDA_SUCESSO;
    const std::string texto = TextoEstadoJson(APasta, ARelogio.Agora(), codigo);
    std::fputs(texto.c_str(), stdout);
    return codigo;
  }
  // The text path repeats the same three reads as TextoEstadoJson and the same Codigo.
  const TEstadoServico servico = LerEstado(APasta + ARQUIVO_ESTADO);
  const bool ativo = ServicoAtivo(APasta + ARQUIVO_ESTADO, LIMITE_SERVICO_ATIVO);
  const auto linhas = MontarLinhasEstado(APasta, ARelogio.Agora());
  ImprimirTexto(ativo, servico, linhas);
  return Codigo(ativo, linhas);
}

}  // namespace velmarith
