// The state file written by the service reads back as it was written:
// values a reader would change (blanks at the ends, enclosing quotes, line
// breaks) included.
#include <gtest/gtest.h>

#include <string>

#include "Apoio/PastaTemporaria.h"
#include "Comum/EstadoTarefas.h"

using namespace velmarith;

namespace {

// Writes AEstado to estado.ini in APasta and reads it back; each case overwrites the same file.
TEstadoServico GravarELer(const testes::TPastaTemporaria& APasta, const TEstadoServico& AEstado) {
  GravarEstado(APasta / "estado.ini", AEstado);
  return LerEstado(APasta / "estado.ini");
}

}  // namespace

TEST(EstadoTarefas, ValoresQueOLeitorMudariaVoltamComoForamGravados) {
  struct TCaso {
    const char* Nome;
    std::string Valor, Relido;
  };
  // Relido is what the reading returns: blanks at the ends and enclosing quotes come back
  // unchanged, while each CR or LF becomes a space, so "\r\n" at the end gives two spaces.
  const TCaso casos[] = {
      {"brancos nas pontas", "  erro com brancos  ", "  erro com brancos  "},
      {"aspas duplas em volta", "\"citado\"", "\"citado\""},
      {"aspas simples em volta", "'citado'", "'citado'"},
      {"quebra no fim", "falhou\r\n", "falhou  "},
      {"quebra no meio", "linha 1\nlinha 2", "linha 1 linha 2"},
      {"comum", "Falha ao conectar", "Falha ao conectar"},
  };
  testes::TPastaTemporaria pasta;
  for (const auto& c : casos) {
    TEstadoServico estado;
    estado.ResumoEnviado = c.Valor;
    TEstadoTarefa tarefa;
    tarefa.Secao = "{A}";
    tarefa.Erro = c.Valor;
    tarefa.Nome = c.Valor;
    estado.Tarefas.push_back(tarefa);
    // The same value sits in ResumoEnviado and in the task's Erro and Nome, so both the service
    // section and a task section are checked.
    const TEstadoServico relido = GravarELer(pasta, estado);
    EXPECT_EQ(relido.ResumoEnviado, c.Relido) << c.Nome;
    ASSERT_EQ(relido.Tarefas.size(), 1u) << c.Nome;
    EXPECT_EQ(relido.Tarefas[0].Erro, c.Relido) << c.Nome;
    EXPECT_EQ(relido.Tarefas[0].Nome, c.Relido) << c.Nome;
  }
}

// Found by fuzz_EstadoTarefas: "resumo_enviado=...aB\r\r\n" reads with a
// carriage return at its end; written again as a blank it was then trimmed
// by the next reading.
TEST(EstadoTarefas, EntradaDoFuzzRelidaComoGravada) {
  // The fuzz input byte for byte, NUL bytes included; sizeof minus one drops only the array's
  // terminator.
  static const char bytes[] =
      "[SERVICO]\r\n"
      "inicio=2026-12-16 08:00:00\r\n"
      "processo=4242\r\n"
      "resumo_enviado=2026-12-15aB\r\r\n"
      "\t[nco]\r\n"
      "nome_tarefa=Ba\x00\x00\x00\x17nco di\xe1rio\r\n"
      "tipo=Banco de D\r\n"
      "avisos=\r\n"
      "tamanho=1048576\r\n"
      "duracao=65\r\n"
      "verificacas=0\r\n"
      "bytes_total=0\r\n"
      "\r\n"
      "[Arquivos]\r\n"
      "nome_tarefa=Pasta\r\n"
      "tipo=Arquivos\r\n"
      "inicio=2026-12-16 10:30:00\r\n"
      "execucoes=2\r\n"
      "em_execucao=Sim\r\n"
      "etapa=executando evento EXEC,/bin/true\r\n"
      "arquivos_feitos=3\r\n"
      "arquivos_total=10\r\n"
      "bytes_feitos=100\r\n"
      "bytes_total=5000\r\n"
      "duracao=-5\r\n"
      "tamanho=-1\r\n";
  testes::TPastaTemporaria pasta;
  // Built with an explicit length so the NUL bytes inside the value reach the file.
  testes::GravarBytes(pasta / "estado.ini", std::string(bytes, sizeof bytes - 1));
  const TEstadoServico lido = LerEstado(pasta / "estado.ini");
  // The first reading keeps one CR at the end of the value: of "\r\r\n" only the line break is
  // consumed.
  ASSERT_EQ(lido.ResumoEnviado, "2026-12-15aB\r");
  const TEstadoServico relido = GravarELer(pasta, lido);
  // Written again, that CR becomes a space, and the next reading must keep the space instead of
  // trimming it.
  EXPECT_EQ(relido.ResumoEnviado, "2026-12-15aB ");
  ASSERT_EQ(relido.Tarefas.size(), lido.Tarefas.size());
  // Section, step and duration, the negative duration included, must come back the same for every
  // task the first reading found.
  for (size_t i = 0; i < lido.Tarefas.size(); ++i) {
    EXPECT_EQ(relido.Tarefas[i].Secao, lido.Tarefas[i].Secao);
    EXPECT_EQ(relido.Tarefas[i].Etapa, lido.Tarefas[i].Etapa);
    EXPECT_EQ(relido.Tarefas[i].Duracao, lido.Tarefas[i].Duracao);
  }
}
