#include "Arquivos/PodaCopias.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>

#include "Arquivos/FileManager.Util.h"
#include "Comum/ManifestoCopia.h"
#include "Eventos/System.Logger.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// Far above the manifest of millions of paths; a larger one is not read
// into memory.
constexpr uint64_t MAXIMO_MANIFESTO = uint64_t{1} << 30;

// The manifest's text; false when the copy has none.
bool TextoManifesto(const std::string& ACaminho, bool ACompactado, const TSenhaZip& ASenha,
                    std::string& ATexto) {
  if (!ACompactado) {
    std::error_code erro;
    const std::string caminho = ACaminho + "/" + NOME_MANIFESTO;
    // A link (to /dev/zero, a pipe, another copy's manifest) or a special
    // file there is no manifest of ours: read, it could never end.
    const auto estado = fs::symlink_status(caminho, erro);
    if (erro || !fs::exists(estado)) return false;
    if (!fs::is_regular_file(estado)) throw EvmErro("manifesto que não é um arquivo comum");
    if (fs::file_size(caminho, erro) > MAXIMO_MANIFESTO && !erro)
      throw EvmErro("manifesto grande demais");
    return plataforma::LerArquivo(caminho, ATexto);
  }
  const TLeitorZip leitor(ACaminho, ASenha.Senha);
  const auto& entradas = leitor.Entradas();
  const auto entrada = std::find_if(entradas.begin(), entradas.end(),
                                    [](const TEntradaZip& e) { return e.Nome == NOME_MANIFESTO; });
  if (entrada == entradas.end()) return false;
  if (entrada->Tamanho > MAXIMO_MANIFESTO) throw EvmErro("manifesto grande demais");
  auto leitura = leitor.Abrir(*entrada);
  char bloco[65536];
  for (size_t lidos; (lidos = leitura.Ler(bloco, sizeof bloco)) > 0;) ATexto.append(bloco, lidos);
  return true;
}

// What the copy at ACaminho needs, into APonto; a manifest that cannot be
// read leaves it kept and its needs unknown, and says so.
void LerNecessidades(const std::string& ACaminho, bool ACompactado, const TSenhaZip& ASenha,
                     TPontoRestauracao& APonto, const TAvisoPoda& AAvisar) {
  std::string texto;
  try {
    if (!TextoManifesto(ACaminho, ACompactado, ASenha, texto)) return;
    std::set<std::string> copias;
    for (const auto& item : LerManifesto(texto).Itens)
      if (item.Copia != COPIA_PROPRIA && item.Copia != APonto.Nome) copias.insert(item.Copia);
    APonto.Depende.assign(copias.begin(), copias.end());
  } catch (const std::exception& erro) {
    APonto.Incerto = APonto.Fixo = true;
    if (AAvisar)
      AAvisar("O manifesto da cópia " + APonto.Nome + " não pôde ser lido (" + erro.what() +
                  "); ela e as cópias anteriores de que pode depender foram mantidas",
              EVENTLOG_WARNING_TYPE);
  }
}

}  // namespace

std::vector<TPontoRestauracao> LerPontos(const std::string& ADiretorio, const std::string& ANome,
                                         bool ACompactado, const TSenhaZip& ASenha,
                                         const TAvisoPoda& AAvisar) {
  const std::string extensao = ACompactado ? ".zip" : "";
  TArquiveList encontrados;
  FileManager::GetFiles(ADiretorio, ANome + "_????????_??????" + extensao, encontrados, false);
  std::vector<TPontoRestauracao> pontos;
  for (const auto& item : encontrados.Items()) {
    std::string nome = fs::path(item->Path()).filename().string();
    // Wildcards in a task name are letters of the name, and only our own
    // time stamps count: other tasks' copies and other files are never pruned.
    if (nome.size() != ANome.size() + 16 + extensao.size() ||
        nome.compare(0, ANome.size() + 1, ANome + "_") != 0)
      continue;
    const auto momento = MomentoNoNome(nome.substr(ANome.size(), 16));
    if (!momento) continue;
    TPontoRestauracao ponto{std::move(nome), *momento, {}};
    LerNecessidades(item->Path(), ACompactado, ASenha, ponto, AAvisar);
    pontos.push_back(std::move(ponto));
  }
  return pontos;
}

std::vector<TPontoRestauracao> PodarCopias(const std::string& ADiretorio, const std::string& ANome,
                                           bool ACompactado, const TSenhaZip& ASenha,
                                           const TRegraRetencao& ARegra,
                                           const std::string& AProtegido,
                                           const TAvisoPoda& AAvisar) {
  if (!ARegra.Poda()) return {};
  auto pontos = LerPontos(ADiretorio, ANome, ACompactado, ASenha, AAvisar);
  std::string protegido = AProtegido;
  while (protegido.size() > 1 && protegido.back() == '/') protegido.pop_back();
  protegido = fs::path(protegido).filename().string();
  for (const auto& nome : CopiasARemover(pontos, ARegra.Manter, ARegra.Idade, protegido))
    FileManager::Delete(ADiretorio + nome, true);
  return pontos;
}

}  // namespace velmarith
