#pragma once
// The kind of a file task's run and what it writes: decides whether the run
// is full or, for a task of kind Incremental or Diferencial, writes only what
// changed against the chain's index (IndiceCopia.h); gives the archive
// writer the selection and the manifest's header (SelecaoCopia.h); checks
// the new copy holds what its manifest says it holds; and, once the copy is
// placed, keeps the index. Every archive copy carries a manifest, full runs'
// too. Used on the file job's thread; errors are EvmErro.

#include <functional>
#include <string>
#include <unordered_map>

#include "Arquivos/RegistroCopia.h"
#include "Arquivos/SelecaoCopia.h"
#include "Comum/DataHora.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

// Where the run stands: the task (section and name), its copies' folder AD
// (ending in "/"), the history beside which the index lies, the run's stamp
// and time.
struct TContextoExecucao {
  std::string Secao, NomeTarefa, D, ArquivoHistorico, MarcaTempo;
  std::string NomeCopia;  // the copy's name in AD (an archive's ends in ".zip")
  TDataHora Agora;
  bool Compactar = false, UtilizarMarcaTempo = true;
  TSenhaZip Senha;
};

// Raises, with the reason, when the task's kind of run cannot be made as set
// up: Incremental and Diferencial need time-stamped copies (archives or
// folders).
void ValidarTipoExecucao(const TExecucaoArquivo& AExecucao, bool AUtilizarMarcaTempo);

class TExecucaoIncremental {
 public:
  // Decides the run's kind (told to AAviso when a run set as Incremental or
  // Diferencial is made full, and why).
  TExecucaoIncremental(const TExecucaoArquivo& AExecucao, TContextoExecucao AContexto,
                       const std::function<void(const std::string&)>& AAviso);
  TExecucaoIncremental(const TExecucaoIncremental&) = delete;  // the selection points into it
  TExecucaoIncremental& operator=(const TExecucaoIncremental&) = delete;

  TTipoExecucao Tipo() const { return FSelecao.Manifesto.Tipo; }
  TSelecaoCopia& Selecao() { return FSelecao; }
  const TSelecaoCopia& Selecao() const { return FSelecao; }

  // Reads the new archive back: it carries the manifest the packing made,
  // and every item that manifest says it holds. Raises naming what differs.
  void ConferirCopia(const std::string& AArquivoZip) const;

  // Reads the new folder copy APasta back (before it takes its name): the
  // manifest at its top is the one written, and every item it says this
  // copy holds is there, each file as the copy read it (ARegistro; its
  // bytes too with AConteudo); with ASoManifesto only the manifest (a full
  // copy is compared with its sources). Raises naming what differs.
  void ConferirPasta(const std::string& APasta, bool AConteudo, const TRegistroCopia& ARegistro,
                     bool ASoManifesto = false) const;

  // The copy ANomeCopia is placed: it becomes the index of the chain (and of
  // its full, for a full run). A failure is returned as text (the copy is
  // made; the next run rebuilds the index from the copies).
  std::string GuardarIndice(const std::string& ANomeCopia) const;

 private:
  bool Utilizavel(const TManifestoCopia& AIndice) const;
  int ExecucoesDaCadeia(const std::string& ACompleta) const;
  std::string MotivoCompleta(const TExecucaoArquivo& AExecucao, const TManifestoCopia* ABase) const;

  TContextoExecucao FContexto;
  TManifestoCopia FBase;  // the index compared with (empty for a full run)
  std::unordered_map<std::string, const TItemManifesto*> FAnteriores;
  TSelecaoCopia FSelecao;
};

}  // namespace velmarith
