// The backup history writer.
//
// history.ini grows by one section per backup and is never rewritten here:
// the task's entries are counted in one streaming pass over the file and the
// new entry is appended at its end in one write, under the folder's writer
// lock. Recording costs one read of the file, and the memory it takes does
// not grow with the file.
#include "Comum/untUtil.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "Comum/DataHora.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniConteudo.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

// The unit's process-wide lock: history writes of concurrent database jobs
// run one after the other, so each entry gets its own number.
std::mutex GTravaHistorico;

constexpr size_t BLOCO_LEITURA = 256 * 1024;

// The task's entries in the file: what follows the task's name and the one
// character after it in each section name, folded, once per distinct name
// (a name written twice is one section to a reader).
class TEntradasTarefa {
 public:
  explicit TEntradasTarefa(std::string APrefixoDobrado) : FPrefixo(std::move(APrefixoDobrado)) {}

  void Bloco(std::string_view ABytes) {
    while (!ABytes.empty()) {
      const size_t fim = ABytes.find('\n');
      if (fim == std::string_view::npos) {
        FResto += ABytes;  // a line cut by the block's end
        return;
      }
      if (FResto.empty()) {
        Linha(ABytes.substr(0, fim));
      } else {
        FResto += ABytes.substr(0, fim);
        Linha(FResto);
        FResto.clear();
      }
      ABytes.remove_prefix(fim + 1);
    }
  }

  // The numbers of entries and the existing remainders, sorted.
  std::vector<std::string> Fim() {
    if (!FResto.empty()) Linha(FResto);
    std::sort(FRestos.begin(), FRestos.end());
    FRestos.erase(std::unique(FRestos.begin(), FRestos.end()), FRestos.end());
    return std::move(FRestos);
  }

 private:
  void Linha(std::string_view ALinha) {
    // The line as the INI reader takes it: without the CR of its CRLF.
    if (!ALinha.empty() && ALinha.back() == '\r') ALinha.remove_suffix(1);
    if (FPrimeira) {
      FPrimeira = false;
      if (ALinha.starts_with(TIniConteudo::MARCA_UTF8))
        ALinha.remove_prefix(TIniConteudo::MARCA_UTF8.size());
    }
    std::string_view nome;
    if (!TIniConteudo::NomeCabecalho(ALinha, nome) || nome.size() <= FPrefixo.size()) return;
    if (!TIniConteudo::IguaisSemCaixa(nome.substr(0, FPrefixo.size()), FPrefixo)) return;
    // Drop the task's name and the one character after it; a remainder that
    // still holds a "\" is no entry of this task.
    const std::string_view resto = nome.substr(FPrefixo.size() + 1);
    if (resto.find('\\') != std::string_view::npos) return;
    FRestos.push_back(TIniConteudo::Dobrar(resto));
  }

  std::string FPrefixo;
  std::string FResto;
  std::vector<std::string> FRestos;
  bool FPrimeira = true;
};

std::string CaminhoCompleto(const std::string& ACaminho) {
  std::error_code erro;
  const auto absoluto = std::filesystem::absolute(ACaminho, erro);
  return erro ? ACaminho : absoluto.lexically_normal().string();
}

std::string LinhaIni(std::string_view AChave, const std::string& AValor) {
  return std::string(AChave) + "=" + Utf8ParaWindows1252(AValor) + "\r\n";
}

}  // namespace

std::string TvmUtil::GerarHistorico(const std::string& ASecao, const std::string& AArquivoDiretorio,
                                    const std::string& AArquivoHistorico,
                                    const std::string& AVerificacao, const std::string& AAvisos) {
  // Taken before the lock: measuring a large tree must not hold other jobs.
  const std::string tamanho = TamanhoArquivoDiretorio(AArquivoDiretorio);
  const std::string caminho =
      CaminhoCompleto(AArquivoHistorico.empty() ? CaminhoArquivoConfiguracao(ARQUIVO_HISTORICO)
                                                : AArquivoHistorico);
  const std::string secaoArquivo = Utf8ParaWindows1252(ASecao);
  for (const std::string* texto : {&ASecao, &AArquivoDiretorio, &AVerificacao, &AAvisos}) {
    if (texto->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      throw EvmErro("Unable to write to " + caminho +
                    ": o valor contém quebra de linha ou caractere nulo");
    }
  }

  std::lock_guard trava(GTravaHistorico);
  try {
    plataforma::TBloqueioArquivo bloqueio(caminho);
    plataforma::RemoverTemporariosAbandonados(caminho);
    TEntradasTarefa entradas(TIniConteudo::Dobrar(secaoArquivo));
    plataforma::LerArquivoEmBlocos(caminho, BLOCO_LEITURA,
                                   [&](std::string_view ABloco) { entradas.Bloco(ABloco); });
    const std::vector<std::string> restos = entradas.Fim();
    // The number is the count of the task's entries; when the manager removed
    // one in the middle that number may be taken, and the record it holds of
    // an existing backup is kept: the next free number is used instead.
    size_t numero = restos.size();
    while (std::binary_search(restos.begin(), restos.end(), std::to_string(numero))) ++numero;
    // The keys reach the file in one write: an entry is whole or absent.
    plataforma::AcrescentarArquivo(
        caminho,
        "[" + secaoArquivo + "\\" + std::to_string(numero) + "]\r\n" +
            LinhaIni("data_hora", FormatarDataHora(TRelogioSistema::Instancia().Agora())) +
            LinhaIni("destino", TIniFile::ValorGravado(AArquivoDiretorio)) +
            LinhaIni("tamanho", tamanho) +
            (AVerificacao.empty() ? std::string() : LinhaIni("verificacao", AVerificacao)) +
            (AAvisos.empty()
                 ? std::string()
                 : LinhaIni("resultado", RESULTADO_AVISOS) + LinhaIni("avisos", AAvisos)));
    return ASecao + "\\" + std::to_string(numero);
  } catch (const EOSError&) {
    throw EvmErro("Unable to write to " + caminho);
  }
}

void TvmUtil::AnotarHistorico(const std::string& AEntrada, const std::string& AChave,
                              const std::string& AValor, const std::string& AArquivoHistorico) {
  std::lock_guard trava(GTravaHistorico);
  TIniFile historico(AArquivoHistorico.empty() ? CaminhoArquivoConfiguracao(ARQUIVO_HISTORICO)
                                               : AArquivoHistorico);
  if (historico.SectionExists(AEntrada)) historico.WriteString(AEntrada, AChave, AValor);
}

}  // namespace velmarith
