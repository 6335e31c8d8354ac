/*
 * Builds and runs a restore plan from a copy's manifest. Montar reads the manifest, groups its
 * file and link items by the copy that holds them, opens each copy (an archive or a folder) as a
 * TDetentor, and, through Localizar, pairs each item with its entry and its position in that copy.
 * Percorrer then walks the holders in order, each one's parts sorted by position, and hands a byte
 * reader per item to Preencher, which writes the tree, or to Conferir, which only reads and
 * counts. VerificarPonto uses a plan when there is a manifest and otherwise reads the copy whole.
 */
#include "Restauracao/CadeiaRestauracao.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/Erros.h"
#include "Restauracao/PontosRestauracao.h"
#include "Zip/DerivacaoAesAntecipada.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// An item of the manifest and where its copy holds it.
struct TParte {
  // The zip entry's index, or the position in the folder walk; Localizar sorts by it.
  uint64_t Ordem = 0;  // the entry's place in its copy: each copy is read front to back
  size_t Item = 0;     // in the manifest
  const TEntradaZip* Entrada = nullptr;  // an archive's entry; none in a folder copy
};

// One copy the point reads from.
struct TDetentor {
  std::string Nome;  // as the manifest names it
  fs::path Caminho;
  std::unique_ptr<TLeitorZip> Zip;  // none for a folder copy
  std::vector<TParte> Partes;
};

// Splits nanoseconds since the epoch into seconds and a non-negative remainder. Division truncates
// toward zero, so -1 ns first gives 0 s and -1 ns; the fix-up turns that into -1 s and 999,999,999
// ns.
THoraGravada Hora(int64_t ANanos) {
  constexpr int64_t BILHAO = 1'000'000'000;
  int64_t segundos = ANanos / BILHAO, resto = ANanos % BILHAO;
  if (resto < 0) {
    resto += BILHAO;
    --segundos;
  }
  return {static_cast<std::time_t>(segundos), static_cast<long>(resto)};
}

// What a folder copy holds: relative path -> kind ('d', 'f', 'l') and place
// in the walk. Links are listed, never followed.
std::unordered_map<std::string, std::pair<char, uint64_t>> ConteudoPasta(const fs::path& APasta) {
  std::unordered_map<std::string, std::pair<char, uint64_t>> conteudo;
  uint64_t ordem = 0;
  // The iterator does not descend into linked folders by default, and symlink_status classifies a
  // link itself. Any other kind gets '?', which never equals an item's Tipo in Localizar.
  for (const auto& e : fs::recursive_directory_iterator(APasta)) {
    const auto estado = e.symlink_status();
    const char tipo = fs::is_symlink(estado)        ? 'l'
                      : fs::is_directory(estado)    ? 'd'
                      : fs::is_regular_file(estado) ? 'f'
                                                    : '?';
    // Keys use '/' separators so they compare equal to the manifest's paths.
    conteudo.emplace(e.path().lexically_relative(APasta).generic_string(),
                     std::pair(tipo, ordem++));
  }
  return conteudo;
}

// Opens the copy and finds in it every file and link of AItens it holds;
// what it lacks goes to AFalta.
void Localizar(TDetentor& ADetentor, const std::vector<TItemManifesto>& AItens,
               const std::vector<size_t>& AQuais,
               const std::function<void(const std::string&)>& AFalta) {
  auto faltando = [&](const TItemManifesto& AItem) {
    AFalta("A cópia " + ADetentor.Nome + " não tem " +
           (AItem.Tipo == 'l' ? "o link " : "o arquivo ") + AItem.Caminho +
           ", que o manifesto diz estar nela");
  };
  if (ADetentor.Zip) {
    // The string_view keys point into the names of entries owned by the reader, which outlives
    // this map. With duplicate names, emplace keeps the first one.
    std::unordered_map<std::string_view, const TEntradaZip*> entradas;
    for (const auto& e : ADetentor.Zip->Entradas()) entradas.emplace(e.Nome, &e);
    for (size_t i : AQuais) {
      const auto it = entradas.find(AItens[i].Caminho);
      // An entry counts only if it is not a folder and its link flag agrees with the item's kind.
      if (it == entradas.end() || it->second->Diretorio() ||
          it->second->Link() != (AItens[i].Tipo == 'l')) {
        faltando(AItens[i]);
        continue;
      }
      ADetentor.Partes.push_back({it->second->Indice, i, it->second});
    }
  } else {
    const auto conteudo = ConteudoPasta(ADetentor.Caminho);
    for (size_t i : AQuais) {
      const auto it = conteudo.find(AItens[i].Caminho);
      if (it == conteudo.end() || it->second.first != AItens[i].Tipo) {
        faltando(AItens[i]);
        continue;
      }
      ADetentor.Partes.push_back({it->second.second, i, nullptr});
    }
  }
  // Sorting by position makes Percorrer read each archive and folder front to back.
  std::sort(ADetentor.Partes.begin(), ADetentor.Partes.end(),
            [](const TParte& a, const TParte& b) { return a.Ordem < b.Ordem; });
}

}  // namespace

struct TPlanoCadeia::TImpl {
  TManifestoCopia Manifesto;
  std::string Senha;
  std::vector<TDetentor> Detentores;  // this copy first

  // Reads each part of every copy in its order: ALer gets the item, the
  // copy, and the reader of its bytes. With AFalha, a part that cannot be
  // opened or read goes there and the next one is read.
  template <typename Ler>
  void Percorrer(const TAcompanhamento& AAcompanhamento, Ler&& ALer,
                 const std::function<void(const TItemManifesto&, const TDetentor&,
                                          const std::exception&)>& AFalha = {}) {
    for (auto& d : Detentores) {
      std::optional<TDerivacaoAesAntecipada> antecipada;
      // One TDerivacaoAesAntecipada is made per archive with the password, and it is awaited for
      // each entry before that entry is opened.
      if (d.Zip) antecipada.emplace(*d.Zip, Senha);
      for (const TParte& p : d.Partes) {
        // Cancellation is checked before each part.
        if (AAcompanhamento.Cancelado()) throw ERestauracaoCancelada();
        const TItemManifesto& item = Manifesto.Itens[p.Item];
        try {
          if (d.Zip) antecipada->Aguardar(*p.Entrada);
          LerParte(d, p, item, ALer);
        } catch (const ERestauracaoCancelada&) {
          throw;
        } catch (const std::exception& e) {
          // Without AFalha, the first failed part ends the whole walk.
          if (!AFalha) throw;
          AFalha(item, d, e);
        }
      }
    }
  }

  template <typename Ler>
  static void LerParte(const TDetentor& ACopia, const TParte& AParte, const TItemManifesto& AItem,
                       Ler&& ALer) {
    if (ACopia.Zip) {
      auto leitura = ACopia.Zip->Abrir(*AParte.Entrada);
      ALer(AItem, ACopia, [&](char* B, size_t T) { return leitura.Ler(B, T); });
    } else if (AItem.Tipo == 'l') {
      // A link in a folder copy is served as its target text. The reader hands it out in chunks
      // and returns 0 once dado reaches its size, which ends the caller's loop.
      const std::string alvo = fs::read_symlink(ACopia.Caminho / AItem.Caminho).string();
      size_t dado = 0;
      ALer(AItem, ACopia, [&](char* B, size_t T) {
        const size_t n = std::min(T, alvo.size() - dado);
        alvo.copy(B, n, dado);
        dado += n;
        return n;
      });
    } else {
      plataforma::TArquivoLeitura leitura((ACopia.Caminho / AItem.Caminho).string());
      ALer(AItem, ACopia, [&](char* B, size_t T) { return leitura.Ler(B, T); });
    }
  }
};

TPlanoCadeia::TPlanoCadeia(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}
TPlanoCadeia::~TPlanoCadeia() = default;
TPlanoCadeia::TPlanoCadeia(TPlanoCadeia&&) noexcept = default;
TPlanoCadeia& TPlanoCadeia::operator=(TPlanoCadeia&&) noexcept = default;

std::optional<TPlanoCadeia> TPlanoCadeia::Montar(const std::string& ACopia,
                                                 const std::string& ASenha,
                                                 std::vector<std::string>* AFalhas) {
  auto manifesto = LerManifestoDaCopia(ACopia, ASenha);
  if (!manifesto) return std::nullopt;
  auto impl = std::make_unique<TImpl>();
  impl->Manifesto = std::move(*manifesto);
  impl->Senha = ASenha;
  const auto& itens = impl->Manifesto.Itens;
  // Copy name -> the items taken from it, this copy first.
  std::map<std::string, std::vector<size_t>> porCopia;
  // The vector keeps this copy first and the others in first-seen order; the std::map alone would
  // sort them by name.
  std::vector<std::string> ordem{COPIA_PROPRIA};
  // This copy gets an entry even when no item names it, so it is always checked and opened.
  porCopia[COPIA_PROPRIA];
  for (size_t i = 0; i < itens.size(); ++i) {
    // A forged manifest: refused whatever the caller asked.
    VerificarNomeCopia(itens[i].Copia, impl->Manifesto.Tarefa);
    // A path must come back from CaminhoSeguro unchanged in generic form, and must not be the
    // manifest's own name, so the manifest is never restored.
    if (CaminhoSeguro(itens[i].Caminho).generic_string() != itens[i].Caminho ||
        itens[i].Caminho == NOME_MANIFESTO)
      throw EvmErro("O manifesto da cópia " + ACopia +
                    " nomeia um caminho recusado: " + itens[i].Caminho);
    auto [it, nova] = porCopia.try_emplace(itens[i].Copia);
    if (nova) ordem.push_back(itens[i].Copia);
    // Folders are registered by copy but take no part, because Preencher makes them from the
    // manifest alone. A copy named only by folders must still be present.
    if (itens[i].Tipo != 'd') it->second.push_back(i);
  }
  // With AFalhas, each fault is recorded and the work goes on; without it, the first fault raises.
  auto falta = [&](const std::string& ATexto) {
    if (!AFalhas) throw EvmErro(ATexto);
    AFalhas->push_back(ATexto);
  };
  // Other copies are looked for beside ACopia, in its folder.
  const fs::path pasta = fs::absolute(ACopia).parent_path();
  for (const std::string& nome : ordem) {
    TDetentor d{nome, nome == COPIA_PROPRIA ? fs::path(ACopia) : pasta / nome, nullptr, {}};
    std::error_code erro;
    const auto estado = fs::symlink_status(d.Caminho, erro);
    // This copy is an archive unless it is a folder; another copy is an archive only when its name
    // ends in ".zip". For example, "t-2.zip" must be a regular file, and "t-2" must be a folder.
    const bool zip = nome == COPIA_PROPRIA ? !fs::is_directory(estado) : nome.ends_with(".zip");
    // A missing path, or a link standing where a copy should be, fails both checks and is reported
    // as missing.
    if (zip ? !fs::is_regular_file(estado) : !fs::is_directory(estado)) {
      falta("A cópia " + nome + ", de que este ponto precisa, não está em " + pasta.string());
      // A missing copy is left out of Detentores, and so out of Copias and out of every walk.
      continue;
    }
    if (zip) d.Zip = std::make_unique<TLeitorZip>(d.Caminho.string(), ASenha);
    Localizar(d, itens, porCopia[nome], falta);
    impl->Detentores.push_back(std::move(d));
  }
  return TPlanoCadeia(std::move(impl));
}

std::vector<TPastaGravada> TPlanoCadeia::Preencher(const fs::path& APasta,
                                                   const TAcompanhamento& AAcompanhamento,
                                                   TRelatorioRestauracao& ARelatorio) {
  uint64_t total = 0;
  // Progress counts file bytes only.
  for (const auto& item : FImpl->Manifesto.Itens)
    if (item.Tipo == 'f') total += item.Tamanho;
  TEnchimento enchimento(APasta, AAcompanhamento, ARelatorio, total);
  // Folders are made before any file is written into them.
  for (const auto& item : FImpl->Manifesto.Itens)
    if (item.Tipo == 'd') enchimento.Pasta(item.Caminho, item.Modo, Hora(item.Modificado));
  // Link targets are collected during the walk and the links are made only after every file.
  std::vector<std::pair<std::string, fs::path>> links;
  FImpl->Percorrer(AAcompanhamento, [&](const TItemManifesto& AItem, const TDetentor&,
                                        const std::function<size_t(char*, size_t)>& ALer) {
    if (AItem.Tipo == 'l') {
      std::string alvo;
      char parte[4096];
      while (size_t lidos = ALer(parte, sizeof parte)) alvo.append(parte, lidos);
      links.emplace_back(alvo, AItem.Caminho);
    } else {
      enchimento.Arquivo(AItem.Caminho, AItem.Modo, Hora(AItem.Modificado), ALer);
    }
  });
  for (const auto& [alvo, relativo] : links) enchimento.Link(alvo, relativo);
  // The folders are returned so the caller sets their modes and times last.
  return std::move(enchimento.Pastas());
}

uint64_t TPlanoCadeia::Conferir(const TAcompanhamento& AAcompanhamento,
                                std::vector<std::string>& AFalhas) {
  uint64_t total = 0, feito = 0;
  for (const auto& item : FImpl->Manifesto.Itens)
    if (item.Tipo == 'f') total += item.Tamanho;
  // One 1 MiB buffer is reused for every part.
  std::vector<char> pedaco(1 << 20);
  // A damaged entry is reported and the next one read: the user learns
  // every fault of the point at once.
  auto falha = [&](const TItemManifesto& AItem, const TDetentor& ACopia, const std::exception& e) {
    AFalhas.push_back(AItem.Caminho + " em " + ACopia.Nome + ": " + e.what());
  };
  FImpl->Percorrer(
      AAcompanhamento,
      [&](const TItemManifesto& AItem, const TDetentor& ACopia,
          const std::function<size_t(char*, size_t)>& ALer) {
        uint64_t lidos = 0;
        // Links are read too, which checks that they are readable, but only files count toward
        // progress and size.
        while (size_t n = ALer(pedaco.data(), pedaco.size())) {
          lidos += n;
          if (AItem.Tipo == 'f' && AAcompanhamento.Progresso)
            AAcompanhamento.Progresso(feito + lidos, total);
        }
        if (AItem.Tipo != 'f') return;
        feito += lidos;
        // A size mismatch is recorded and the next part is still read.
        if (lidos != AItem.Tamanho)
          AFalhas.push_back(AItem.Caminho + " em " + ACopia.Nome + ": " + std::to_string(lidos) +
                            " bytes, o manifesto diz " + std::to_string(AItem.Tamanho));
      },
      falha);
  // Only files read to the end are counted: a part that throws adds nothing to feito.
  return feito;
}

const TManifestoCopia& TPlanoCadeia::Manifesto() const { return FImpl->Manifesto; }

std::vector<std::string> TPlanoCadeia::Copias() const {
  std::vector<std::string> nomes;
  for (const auto& d : FImpl->Detentores) nomes.push_back(d.Nome);
  return nomes;
}

uint64_t TPlanoCadeia::Itens() const { return FImpl->Manifesto.Itens.size(); }

namespace {

// A copy of its own (no manifest): every entry of the archive, or every
// file of the folder, read to its end.
void ConferirCopiaSimples(const std::string& ACopia, const std::string& ASenha,
                          const TAcompanhamento& AAcompanhamento, TVerificacaoPonto& AResultado) {
  std::vector<char> pedaco(1 << 20);
  // Each entry counts as an item even when opening or reading it fails, so Itens includes the
  // faulty ones.
  auto ler = [&](const std::string& ANome, const auto& AAbrir) {
    if (AAcompanhamento.Cancelado()) throw ERestauracaoCancelada();
    ++AResultado.Itens;
    try {
      auto leitura = AAbrir();
      while (size_t n = leitura.Ler(pedaco.data(), pedaco.size())) AResultado.Bytes += n;
    } catch (const std::exception& e) {
      // The fault is recorded and the next entry is read.
      AResultado.Falhas.push_back(ANome + ": " + e.what());
    }
  };
  // symlink_status means a link to a folder is not taken as a folder copy and is opened as an
  // archive instead.
  if (fs::is_directory(fs::symlink_status(ACopia))) {
    for (const auto& e : fs::recursive_directory_iterator(ACopia))
      if (fs::is_regular_file(e.symlink_status()))
        ler(e.path().lexically_relative(ACopia).string(),
            [&] { return plataforma::TArquivoLeitura(e.path().string()); });
    return;
  }
  TLeitorZip zip(ACopia, ASenha);
  TDerivacaoAesAntecipada antecipada(zip, ASenha);
  for (const auto& e : zip.Entradas()) {
    if (e.Diretorio()) continue;
    antecipada.Aguardar(e);
    ler(e.Nome, [&] { return zip.Abrir(e); });
  }
}

}  // namespace

TVerificacaoPonto VerificarPonto(const std::string& ACopia, const std::string& ASenha,
                                 const TAcompanhamento& AAcompanhamento) {
  TVerificacaoPonto resultado;
  // Missing copies and entries go into Falhas, and the plan is still built from what was found.
  auto plano = TPlanoCadeia::Montar(ACopia, ASenha, &resultado.Falhas);
  if (!plano) {
    // Without a manifest, the copy is verified as a copy of its own.
    resultado.Copias = {COPIA_PROPRIA};
    ConferirCopiaSimples(ACopia, ASenha, AAcompanhamento, resultado);
    return resultado;
  }
  resultado.Copias = plano->Copias();
  resultado.Itens = plano->Itens();
  resultado.Bytes = plano->Conferir(AAcompanhamento, resultado.Falhas);
  return resultado;
}

}  // namespace velmarith
