// The backup history writer.
//
// history.ini grows by one section per backup: the task's entries are
// counted in one streaming pass over the file and the new entry is appended
// at its end in one write, under the folder's writer lock. A key noted
// later on an entry rewrites the file atomically, streamed from the old one.
// Recording costs a read of the file, and the memory it takes does not grow
// with the file.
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

// Hands every line of the file to ALinha, without its line break ("\r\n"
// or "\n"), a leading UTF-8 mark taken off the first (AMarca, when given,
// says so before the first line is handed over); the file is read in
// blocks, never whole. False when the file does not exist.
template <typename Funcao>
bool ParaCadaLinha(const std::string& ACaminho, Funcao&& ALinha, bool* AMarca = nullptr) {
  std::string resto;  // a line cut by a block's end
  bool primeira = true;
  auto linha = [&](std::string_view l) {
    if (primeira) {
      primeira = false;
      if (l.starts_with(TIniConteudo::MARCA_UTF8)) {
        l.remove_prefix(TIniConteudo::MARCA_UTF8.size());
        if (AMarca) *AMarca = true;
      }
    }
    if (l.ends_with('\r')) l.remove_suffix(1);
    ALinha(l);
  };
  const bool existe =
      plataforma::LerArquivoEmBlocos(ACaminho, BLOCO_LEITURA, [&](std::string_view ABytes) {
        while (!ABytes.empty()) {
          const size_t fim = ABytes.find('\n');
          if (fim == std::string_view::npos) {
            resto += ABytes;
            return;
          }
          if (resto.empty()) {
            linha(ABytes.substr(0, fim));
          } else {
            resto += ABytes.substr(0, fim);
            linha(resto);
            resto.clear();
          }
          ABytes.remove_prefix(fim + 1);
        }
      });
  if (!resto.empty()) linha(resto);
  return existe;
}

// Whether a section name (as in the file) is an entry of the task whose
// folded name is APrefixo: the task's name, one character, then the rest.
bool EntradaDaTarefa(std::string_view ANome, std::string_view APrefixo) {
  return ANome.size() > APrefixo.size() &&
         TIniConteudo::IguaisSemCaixa(ANome.substr(0, APrefixo.size()), APrefixo);
}

// The task's entries in the file: what follows the task's name and the one
// character after it in each section name, folded, once per distinct name
// (a name written twice is one section to a reader).
class TEntradasTarefa {
 public:
  explicit TEntradasTarefa(std::string APrefixoDobrado) : FPrefixo(std::move(APrefixoDobrado)) {}

  void Linha(std::string_view ALinha) {
    std::string_view nome;
    if (!TIniConteudo::NomeCabecalho(ALinha, nome) || !EntradaDaTarefa(nome, FPrefixo)) return;
    // Drop the task's name and the one character after it; a remainder that
    // still holds a "\" is no entry of this task.
    const std::string_view resto = nome.substr(FPrefixo.size() + 1);
    if (resto.find('\\') != std::string_view::npos) return;
    FRestos.push_back(TIniConteudo::Dobrar(resto));
  }

  // The numbers of entries and the existing remainders, sorted.
  std::vector<std::string> Fim() {
    std::sort(FRestos.begin(), FRestos.end());
    FRestos.erase(std::unique(FRestos.begin(), FRestos.end()), FRestos.end());
    return std::move(FRestos);
  }

 private:
  std::string FPrefixo;
  std::vector<std::string> FRestos;
};

// The file copied line by line with one key set in one section, its first
// place in the file: only that section is held, to be changed as the INI
// layer changes it (a key replaced in place, else added after the section's
// last non-blank line); every other line goes through with CR LF, and a
// leading UTF-8 mark stays.
class TAnotacao {
 public:
  TAnotacao(std::string ASecao, std::string AChave, std::string AValor,
            const plataforma::TEscritaBlocos& AEscrever, const bool& AMarca)
      : FSecao(std::move(ASecao)),
        FChave(std::move(AChave)),
        FValor(std::move(AValor)),
        FEscrever(AEscrever),
        FMarca(AMarca) {}

  void Linha(std::string_view ALinha) {
    if (FPrimeira) {
      FPrimeira = false;
      if (FMarca) FSaida += TIniConteudo::MARCA_UTF8;
    }
    std::string_view nome;
    if (TIniConteudo::NomeCabecalho(ALinha, nome)) {
      if (FDentro) Anotar();
      FDentro = !FAchada && TIniConteudo::IguaisSemCaixa(nome, FSecao);
    }
    std::string& destino = FDentro ? FSecaoAtual : FSaida;
    destino.append(ALinha);
    destino += "\r\n";
    if (FSaida.size() >= BLOCO_LEITURA) {
      FEscrever(FSaida);
      FSaida.clear();
    }
  }

  // True when the section was there (and now has the key).
  bool Fim() {
    if (FDentro) Anotar();
    FEscrever(FSaida);
    return FAchada;
  }

 private:
  void Anotar() {
    const TIniConteudo secao(std::move(FSecaoAtual));
    FSaida += secao.ComValores(FSecao, {{FChave, FValor}});
    FSecaoAtual.clear();
    FDentro = false;
    FAchada = true;
  }

  std::string FSecao, FChave, FValor;
  const plataforma::TEscritaBlocos& FEscrever;
  const bool& FMarca;  // the file began with a UTF-8 mark
  std::string FSaida, FSecaoAtual;
  bool FPrimeira = true, FDentro = false, FAchada = false;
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
    ParaCadaLinha(caminho, [&](std::string_view ALinha) { entradas.Linha(ALinha); });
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
  const std::string caminho =
      CaminhoCompleto(AArquivoHistorico.empty() ? CaminhoArquivoConfiguracao(ARQUIVO_HISTORICO)
                                                : AArquivoHistorico);
  for (const std::string* texto : {&AEntrada, &AChave, &AValor}) {
    if (texto->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      throw EvmErro("Unable to write to " + caminho +
                    ": o valor contém quebra de linha ou caractere nulo");
    }
  }
  std::lock_guard trava(GTravaHistorico);
  try {
    plataforma::TBloqueioArquivo bloqueio(caminho);
    // The file is copied with the key into a new one that replaces it at
    // once; an entry removed meanwhile leaves the file untouched.
    plataforma::GravarArquivoAtomicoEmBlocos(
        caminho, [&](const plataforma::TEscritaBlocos& AEscrever) {
          bool marca = false;
          TAnotacao anotacao(Utf8ParaWindows1252(AEntrada), Utf8ParaWindows1252(AChave),
                             Utf8ParaWindows1252(TIniFile::ValorGravado(AValor)), AEscrever, marca);
          auto linha = [&](std::string_view ALinha) { anotacao.Linha(ALinha); };
          if (!ParaCadaLinha(caminho, linha, &marca)) return false;
          return anotacao.Fim();
        });
  } catch (const EOSError&) {
    throw EvmErro("Unable to write to " + caminho);
  }
}

std::vector<std::pair<std::string, std::string>> TvmUtil::UltimaEntradaHistorico(
    const std::string& AArquivoHistorico, const std::string& ASecao) {
  // The task's sections only, as INI text of their own.
  const std::string prefixo = TIniConteudo::Dobrar(Utf8ParaWindows1252(ASecao));
  std::string texto;
  bool dentro = false;
  ParaCadaLinha(AArquivoHistorico, [&](std::string_view ALinha) {
    std::string_view nome;
    if (TIniConteudo::NomeCabecalho(ALinha, nome))
      dentro = EntradaDaTarefa(nome, prefixo) && nome[prefixo.size()] == '\\';
    if (!dentro) return;
    texto.append(ALinha);
    texto += "\r\n";
  });
  const TIniConteudo historico(std::move(texto));
  // Entries are appended: the last name in the file (at its first place, as
  // a reader lists a name written twice) is the newest; its keys are read
  // as a reader reads them.
  const TIniConteudo::TSecao* ultima = nullptr;
  for (const auto& secao : historico.Secoes())
    if (secao.Primeira) ultima = &secao;
  std::vector<std::pair<std::string, std::string>> chaves;
  if (ultima == nullptr) return chaves;
  for (const auto& e : historico.Entradas(*ultima)) {
    const auto* entrada = historico.Entrada(ultima->Nome, e.Chave);
    if (entrada != &e) continue;  // a key written twice: the one a reader takes
    chaves.emplace_back(Windows1252ParaUtf8(e.Chave),
                        Windows1252ParaUtf8(TIniConteudo::LimparValor(e.Valor)));
  }
  return chaves;
}

}  // namespace velmarith
