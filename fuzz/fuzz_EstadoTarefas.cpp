// The state file (estado.ini) as any bytes: read as the manager and the
// service read it, written again as the service writes it, read back: the
// second reading must equal the first (what the service writes it reads
// back). The people's lines built from it must not fail either.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "Comum/DataHora.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniConteudo.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Erros.h"
#include "fuzz/PastaFuzz.h"

using namespace velmarith;

namespace {

[[noreturn]] void Falhar(const std::string& AMotivo) {
  std::fprintf(stderr, "estado relido diferente: %s\n", AMotivo.c_str());
  std::abort();
}

// The writer keeps a value on one line: its line breaks become blanks.
std::string UmaLinha(std::string ATexto) {
  for (char& c : ATexto)
    if (c == '\r' || c == '\n') c = ' ';
  return ATexto;
}
bool Igual(const std::string& AA, const std::string& AB) { return UmaLinha(AA) == AB; }
template <typename T>
bool Igual(const T& AA, const T& AB) {
  return AA == AB;
}

std::string Mostrar(const std::string& ATexto) {
  std::string texto;
  for (unsigned char c : ATexto) {
    char hexa[8];
    std::snprintf(hexa, sizeof hexa, c < 0x20 || c >= 0x7f ? "\\x%02x" : "%c", c);
    texto += hexa;
  }
  return texto;
}
std::string Mostrar(uint64_t AValor) { return std::to_string(AValor); }
std::string Mostrar(int64_t AValor) { return std::to_string(AValor); }
std::string Mostrar(bool AValor) { return AValor ? "sim" : "não"; }

#define CONFERIR(campo)         \
  if (!Igual(a.campo, b.campo)) \
  Falhar(#campo " de " + Mostrar(a.Secao) + ": " + Mostrar(a.campo) + " relido " + Mostrar(b.campo))

void Comparar(const TEstadoServico& AA, const TEstadoServico& AB) {
  if (!Igual(AA.Inicio, AB.Inicio) || AA.Processo != AB.Processo ||
      !Igual(AA.ResumoEnviado, AB.ResumoEnviado))
    Falhar("serviço");
  if (AA.Tarefas.size() != AB.Tarefas.size()) Falhar("número de tarefas");
  for (size_t i = 0; i < AA.Tarefas.size(); ++i) {
    const TEstadoTarefa &a = AA.Tarefas[i], &b = AB.Tarefas[i];
    if (a.Secao != b.Secao) Falhar("seção " + Mostrar(a.Secao) + " relida " + Mostrar(b.Secao));
    CONFERIR(Nome);
    CONFERIR(Tipo);
    CONFERIR(Inicio);
    CONFERIR(Fim);
    CONFERIR(Execucoes);
    CONFERIR(Resultado);
    CONFERIR(Erro);
    CONFERIR(Avisos);
    CONFERIR(Tamanho);
    CONFERIR(Duracao);
    CONFERIR(Verificacao);
    CONFERIR(UltimoSucesso);
    CONFERIR(Proxima);
    CONFERIR(VistaDesde);
    CONFERIR(EmExecucao);
    CONFERIR(Aguardando);
    CONFERIR(Etapa);
    CONFERIR(Previsto);
    CONFERIR(Atraso);
    CONFERIR(Recuperada);
    CONFERIR(ArquivosFeitos);
    CONFERIR(ArquivosTotal);
    CONFERIR(BytesFeitos);
    CONFERIR(BytesTotal);
  }
}

// Section names are read without case, and the service's own section is
// one of them: tasks whose names fold to the same name (or to the service's)
// cannot be told apart in the file. The service writes none: the task
// store's sections are distinct that way.
bool Distintas(const TEstadoServico& AEstado) {
  std::set<std::string> nomes = {TIniConteudo::Dobrar("SERVICO")};
  for (const auto& t : AEstado.Tarefas)
    if (!nomes.insert(TIniConteudo::Dobrar(Utf8ParaWindows1252(t.Secao))).second) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  const auto& pasta = fuzz::PastaFuzz("fuzz_EstadoTarefas");
  const std::string lido = (pasta / ARQUIVO_ESTADO).string();
  const std::string gravado = (pasta / "regravado.ini").string();
  {
    std::ofstream saida(lido, std::ios::binary | std::ios::trunc);
    saida.write(reinterpret_cast<const char*>(ADados), static_cast<std::streamsize>(ATamanho));
  }
  try {
    const TEstadoServico primeiro = LerEstado(lido);
    if (!Distintas(primeiro)) return 0;
    GravarEstado(gravado, primeiro);
    Comparar(primeiro, LerEstado(gravado));
    // The lines of the tasks the state names, as listed with a task store
    // holding the same sections.
    {
      std::ofstream tarefas(pasta / "tarefas.ini", std::ios::binary | std::ios::trunc);
      for (const auto& t : primeiro.Tarefas)
        tarefas << "[" << t.Secao << "]\r\nnome_tarefa=" << t.Nome << "\r\ntipo=" << t.Tipo
                << "\r\n";
    }
    (void)MontarLinhasEstado(pasta.string() + "/", CriarDataHora(2026, 12, 16, 10, 30));
  } catch (const EvmErro&) {
  }
  return 0;
}
