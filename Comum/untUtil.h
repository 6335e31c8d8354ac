#pragma once
// TvmUtil: the stateless toolbox both programs link. Texts are UTF-8.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace velmarith {

class TCancelamento;

class TvmUtil {
 public:
  // --- Scrambled passwords -------------------------------------------------
  // Byte shift by K over the Windows-1252 form of the text. K comes from the
  // installation's key text (see ChaveEmbaralhamento).
  static std::string EncodeString(const std::string& Value);
  static std::string DecodeString(const std::string& Value);
  // True when Value survives EncodeString, the INI file and DecodeString
  // unchanged. ValidarSenhaArmazenavel raises a message in Portuguese when not.
  static bool SenhaArmazenavel(const std::string& Value);
  static void ValidarSenhaArmazenavel(const std::string& Value);
  // The offset K in 1..255 derived from the key text.
  static int ChaveEmbaralhamento();

  // --- Names and validation ------------------------------------------------
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case; empty on failure.
  static std::string CreateGuid();
  // Raises "Nome para a tarefa ja utilizado" when another section of
  // tarefas.ini has ANomeTarefa as nome_tarefa.
  // AArquivoTarefas empty: tarefas.ini beside the executable. Defined with
  // the task schema (Comum/Tarefas), whose library its callers link.
  static void ValidarNomeTarefaDuplicado(const std::string& ASecao, const std::string& ANomeTarefa,
                                         const std::string& AArquivoTarefas = "");
  static std::string ValidarHoraBackup(const std::string& AHora);

  // --- Sizes -----------------------------------------------------------------
  static long double Arredondar(long double Valor, int Casas);
  // Byte counts are 64-bit: a 3 GB dump is not a negative size.
  static int64_t TamanhoArquivo(const std::string& AArquivo);
  static int64_t TamanhoDiretorio(const std::string& ADiretorio);
  // The size text: mebibytes rounded to two decimals, regional decimal
  // separator, then " MB".
  static std::string TamanhoArquivoDiretorio(const std::string& AValue);

  // --- Files -------------------------------------------------------------------
  // $TMPDIR, else /tmp, ending with "/".
  static std::string BuscarDiretorioTemporario();
  static int ContarArquivos(const std::string& ADir, const std::string& AExtencao,
                            std::string& AArquivo1, const std::string& APrefixo,
                            const std::string& ASufixo);
  static bool Copiar(const std::string& ADiretorioOrigem, const std::string& ADiretorioDestino,
                     std::string& AArquivoFinal);
  static bool Deletar(const std::string& ADiretorio);
  static void DeletarArquivosDiretorio(const std::string& ADiretorio);

  // --- Processes ---------------------------------------------------------------
  // Runs the command line (split as the Windows command line is, no shell)
  // and waits for its end. False when it cannot be started. A cancelled run
  // (ACancelamento, when given) ends the command and what it started
  // (SIGKILL to its process group) and raises ETarefaCancelada.
  static bool ExecutarProcesso(const std::string& AComando,
                               const TCancelamento* ACancelamento = nullptr);
  // Ends (SIGKILL) every process whose image name equals ANomeProcesso,
  // case-sensitively.
  static void FinalizarProcesso(const std::string& ANomeProcesso);
  static bool TerminateProcessByID(uint32_t ProcessID);

  // --- History and mail --------------------------------------------------------
  // Appends one entry to history.ini (AArquivoHistorico empty: the one beside
  // the executable) under the unit's process-wide lock. AVerificacao, when
  // not empty, says how the copy was verified (key "verificacao"). AAvisos,
  // when not empty, marks a backup made with warnings (keys "resultado",
  // RESULTADO_AVISOS, and "avisos", what was left out). Returns the
  // entry's section name.
  static std::string GerarHistorico(const std::string& ASecao, const std::string& AArquivoDiretorio,
                                    const std::string& AArquivoHistorico = "",
                                    const std::string& AVerificacao = "",
                                    const std::string& AAvisos = "");
  // Adds a key after the keys of an existing entry (the remote location of
  // its copy), under the same lock; an entry removed meanwhile stays removed.
  static void AnotarHistorico(const std::string& AEntrada, const std::string& AChave,
                              const std::string& AValor, const std::string& AArquivoHistorico = "");
  // The keys and values (UTF-8) of the task ASecao's newest entry in the
  // history file, in the file's order; empty when it has none or the file
  // does not exist. The file is read in blocks, only the task's entries are
  // held: the memory taken follows them, never the whole history. Raises
  // EOSError when the file cannot be read.
  static std::vector<std::pair<std::string, std::string>> UltimaEntradaHistorico(
      const std::string& AArquivoHistorico, const std::string& ASecao);
  // One mail takes at most two minutes in all; ACancelar, when given and set
  // meanwhile, cuts it short (a stopping service).
  static void EnviarEmail(const std::string& ADestinatarios, const std::string& AMensagem,
                          const std::vector<std::string>& AAnexos,
                          const std::atomic<bool>* ACancelar = nullptr);
};

}  // namespace velmarith
