/*
 * Reads and writes the state file and tells whether a service keeps it alive. LerEstado takes the
 * SERVICO section for the service fields and makes every other section one task, in file order,
 * each key defaulting to empty, zero or "Não". GravarEstado writes the same keys back in the same
 * order as one CRLF text. It forces each value onto one line, converts the text to Windows-1252
 * and replaces the file atomically. RenovarEstado and ServicoAtivo work from the file's
 * modification time, and ServicoAtivo also from the process number written in the file.
 */
#include "Comum/EstadoTarefas.h"

#include <filesystem>

#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Arquivos.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;

// The one section name that LerEstado never reads as a task.
constexpr const char* SECAO_SERVICO = "SERVICO";

// A value is one line: the line breaks of an error text become blanks. One
// the reader would get back changed (blanks at its ends, enclosing quotes)
// goes quoted once more.
std::string UmaLinha(std::string ATexto) {
  // "a\r\nb" becomes "a  b", with two blanks.
  for (char& c : ATexto)
    if (c == '\r' || c == '\n') c = ' ';
  return TIniFile::ValorGravado(ATexto);
}

uint64_t Natural(const TSecaoIni& ASecao, const char* AChave) {
  const int64_t valor = ASecao.ReadInteger(AChave, 0);
  // A negative count reads as 0, so the unsigned fields never wrap to huge values.
  return valor < 0 ? 0 : static_cast<uint64_t>(valor);
}

}  // namespace

// Returns the first task with that section, found by a linear search; the pointer is good only
// while Tarefas is not changed.
const TEstadoTarefa* TEstadoServico::Tarefa(const std::string& ASecao) const {
  for (const auto& t : Tarefas)
    if (t.Secao == ASecao) return &t;
  return nullptr;
}

TEstadoServico LerEstado(const std::string& AArquivo) {
  TEstadoServico estado;
  const TIniFile ini(AArquivo);
  for (const TSecaoIni& secao : ini.Secoes()) {
    if (secao.Nome() == SECAO_SERVICO) {
      estado.Inicio = secao.ReadString("inicio", "");
      estado.Processo = secao.ReadInteger("processo", 0);
      estado.ResumoEnviado = secao.ReadString("resumo_enviado", "");
      continue;
    }
    TEstadoTarefa t;
    t.Secao = secao.Nome();
    t.Nome = secao.ReadString("nome_tarefa", "");
    t.Tipo = secao.ReadString("tipo", "");
    t.Inicio = secao.ReadString("inicio", "");
    t.Fim = secao.ReadString("fim", "");
    t.Execucoes = Natural(secao, "execucoes");
    t.Resultado = secao.ReadString("resultado", "");
    t.Erro = secao.ReadString("erro", "");
    t.Avisos = secao.ReadString("avisos", "");
    t.Tamanho = Natural(secao, "tamanho");
    t.Duracao = secao.ReadInteger("duracao", 0);
    t.Verificacao = secao.ReadString("verificacao", "");
    t.UltimoSucesso = secao.ReadString("ultimo_sucesso", "");
    t.Proxima = secao.ReadString("proxima_execucao", "");
    t.VistaDesde = secao.ReadString("vista_desde", "");
    // Only the exact text "Sim" reads as true; any other value, "sim" included, is false.
    t.EmExecucao = secao.ReadString("em_execucao", "Não") == "Sim";
    t.Aguardando = secao.ReadString("aguardando", "Não") == "Sim";
    t.Etapa = secao.ReadString("etapa", "");
    t.Previsto = secao.ReadString("previsto", "");
    t.Atraso = secao.ReadInteger("atraso", 0);
    t.Recuperada = secao.ReadString("recuperada", "Não") == "Sim";
    t.ArquivosFeitos = Natural(secao, "arquivos_feitos");
    t.ArquivosTotal = Natural(secao, "arquivos_total");
    t.BytesFeitos = Natural(secao, "bytes_feitos");
    t.BytesTotal = Natural(secao, "bytes_total");
    t.RemotoDestino = secao.ReadString("remoto_destino", "");
    t.RemotoResultado = secao.ReadString("remoto_resultado", "");
    t.RemotoErro = secao.ReadString("remoto_erro", "");
    t.RemotoFim = secao.ReadString("remoto_fim", "");
    t.TipoExecucao = secao.ReadString("tipo_execucao", "");
    estado.Tarefas.push_back(std::move(t));
  }
  return estado;
}

void GravarEstado(const std::string& AArquivo, const TEstadoServico& AEstado) {
  std::string texto;
  auto chave = [&](const char* ANome, const std::string& AValor) {
    texto += ANome;
    texto += '=';
    texto += UmaLinha(AValor);
    texto += "\r\n";
  };
  // The service section comes first, then each task after a blank line in Tarefas order, so
  // LerEstado gets the same order back.
  texto += std::string("[") + SECAO_SERVICO + "]\r\n";
  chave("inicio", AEstado.Inicio);
  chave("processo", std::to_string(AEstado.Processo));
  chave("resumo_enviado", AEstado.ResumoEnviado);
  for (const auto& t : AEstado.Tarefas) {
    texto += "\r\n[" + t.Secao + "]\r\n";
    chave("nome_tarefa", t.Nome);
    chave("tipo", t.Tipo);
    chave("inicio", t.Inicio);
    chave("fim", t.Fim);
    chave("execucoes", std::to_string(t.Execucoes));
    chave("resultado", t.Resultado);
    chave("erro", t.Erro);
    chave("avisos", t.Avisos);
    chave("tamanho", std::to_string(t.Tamanho));
    chave("duracao", std::to_string(t.Duracao));
    chave("verificacao", t.Verificacao);
    chave("ultimo_sucesso", t.UltimoSucesso);
    chave("proxima_execucao", t.Proxima);
    chave("vista_desde", t.VistaDesde);
    chave("em_execucao", t.EmExecucao ? "Sim" : "Não");
    chave("aguardando", t.Aguardando ? "Sim" : "Não");
    chave("etapa", t.Etapa);
    chave("previsto", t.Previsto);
    chave("atraso", std::to_string(t.Atraso));
    chave("recuperada", t.Recuperada ? "Sim" : "Não");
    chave("arquivos_feitos", std::to_string(t.ArquivosFeitos));
    chave("arquivos_total", std::to_string(t.ArquivosTotal));
    chave("bytes_feitos", std::to_string(t.BytesFeitos));
    chave("bytes_total", std::to_string(t.BytesTotal));
    chave("remoto_destino", t.RemotoDestino);
    chave("remoto_resultado", t.RemotoResultado);
    chave("remoto_erro", t.RemotoErro);
    chave("remoto_fim", t.RemotoFim);
    chave("tipo_execucao", t.TipoExecucao);
  }
  // The whole text is converted once, so every value reaches the file in Windows-1252.
  plataforma::GravarArquivoAtomico(AArquivo, Utf8ParaWindows1252(texto));
}

void RenovarEstado(const std::string& AArquivo) {
  std::error_code erro;
  // Errors are ignored: a missing file stays missing and is not created.
  fs::last_write_time(AArquivo, fs::file_time_type::clock::now(), erro);
}

bool ServicoAtivo(const std::string& AArquivo, std::chrono::seconds ALimite) {
  std::error_code erro;
  const auto alterado = fs::last_write_time(AArquivo, erro);
  // A missing file, or one whose time cannot be read, means no live service.
  if (erro) return false;
  // The age must lie within ALimite either way, so a time too far ahead also fails: with 5
  // seconds, -3 passes and -6 does not. The file is read for its process number only after the
  // time test passes.
  const auto idade = fs::file_time_type::clock::now() - alterado;
  // A run from the command line writes the file too, but names no process.
  return idade <= ALimite && idade >= -ALimite && LerEstado(AArquivo).Processo != 0;
}

}  // namespace velmarith
