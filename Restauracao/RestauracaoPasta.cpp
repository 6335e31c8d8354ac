#include "Restauracao/RestauracaoPasta.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "Plataforma/ArquivosRestauracao.h"
#include "Plataforma/Erros.h"
#include "Zip/DerivacaoAesAntecipada.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

constexpr size_t PEDACO = 1 << 20;

// The entry's name as a path below the folder; raises for one that would
// leave it.
fs::path CaminhoSeguro(const std::string& ANome) {
  if (ANome.empty() || ANome.front() == '/')
    throw EvmErro("Entrada do arquivo ZIP com caminho absoluto recusada: " + ANome);
  fs::path caminho;
  size_t inicio = 0;
  while (inicio < ANome.size()) {
    size_t fim = ANome.find('/', inicio);
    if (fim == std::string::npos) fim = ANome.size();
    const std::string parte = ANome.substr(inicio, fim - inicio);
    if (parte == "..")
      throw EvmErro("Entrada do arquivo ZIP que sai da pasta de destino recusada: " + ANome);
    if (!parte.empty() && parte != ".") caminho /= parte;
    inicio = fim + 1;
  }
  if (caminho.empty()) throw EvmErro("Entrada do arquivo ZIP sem nome recusada: " + ANome);
  return caminho;
}

std::time_t Modificado(const fs::path& ACaminho) {
  std::error_code erro;
  auto quando = fs::last_write_time(ACaminho, erro);
  if (erro) return 0;
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(quando));
}

// Runs AFazer for the entry ARelativo; a path through a link or a file
// (an archive that tries to write outside the folder) is refused naming it.
template <typename Fazer>
void NaEntrada(const fs::path& ARelativo, Fazer&& AFazer) {
  try {
    AFazer();
  } catch (const EOSError& e) {
    if (e.Codigo() != ELOOP && e.Codigo() != ENOTDIR) throw;
    throw EvmErro("Entrada " + ARelativo.string() +
                  " recusada: seu caminho passa por um link ou por um arquivo");
  }
}

// A folder's mode and time as recorded, set once everything in it is there.
struct TPastaGravada {
  fs::path Relativo;
  std::optional<unsigned> Modo;  // none when the archive records no Unix mode
  std::time_t Modificado = 0;
};

// Writes files into the scratch folder, counting bytes for the progress.
// Names are relative to the folder and reached without following links.
class TEnchimento {
 public:
  TEnchimento(const fs::path& APasta, const TAcompanhamento& AAcompanhamento,
              TRelatorioRestauracao& ARelatorio, uint64_t ATotal)
      : FPasta(APasta.string()),
        FAcompanhamento(AAcompanhamento),
        FRelatorio(ARelatorio),
        FTotal(ATotal),
        FPedaco(PEDACO) {}

  void VerificarCancelamento() const {
    if (FAcompanhamento.Cancelado()) throw ERestauracaoCancelada();
  }

  // The folder is made now; its mode and time are the caller's to set last
  // (Pastas), when nothing more goes into it.
  void Pasta(const fs::path& ARelativo, std::optional<unsigned> AModo, std::time_t AModificado) {
    NaEntrada(ARelativo, [&] { FPasta.CriarPasta(ARelativo.string()); });
    if (AModo && (*AModo & 07000) != 0)
      FRelatorio.BitsEspeciaisRetirados.push_back(ARelativo.string());
    FPastas.push_back({ARelativo, AModo, AModificado});
    ++FRelatorio.Itens;
  }

  // AModo: the permission bits recorded, given exactly (not through the
  // umask; 0600 when none are recorded). Set-uid, set-gid and sticky bits
  // are dropped: the file now belongs to the account restoring it (often
  // root), not to the one that owned it.
  void Arquivo(const fs::path& ARelativo, std::optional<unsigned> AModo, std::time_t AModificado,
               const std::function<size_t(char*, size_t)>& ALer) {
    VerificarCancelamento();
    std::optional<plataforma::TArquivoNovo> saida;
    NaEntrada(ARelativo, [&] { saida.emplace(FPasta, ARelativo.string()); });
    if (AModo && (*AModo & 07000) != 0)
      FRelatorio.BitsEspeciaisRetirados.push_back(ARelativo.string());
    while (size_t lidos = ALer(FPedaco.data(), FPedaco.size())) {
      VerificarCancelamento();
      saida->Escrever(FPedaco.data(), lidos);
      FRelatorio.Bytes += lidos;
      if (FAcompanhamento.Progresso) FAcompanhamento.Progresso(FRelatorio.Bytes, FTotal);
    }
    // A time of 0 is one that could not be read (a folder copy's file).
    saida->Fechar(AModificado != 0 ? std::optional(AModificado) : std::nullopt,
                  AModo ? *AModo & 0777 : 0600);
    ++FRelatorio.Itens;
  }

  void Link(const std::string& AAlvo, const fs::path& ARelativo) {
    NaEntrada(ARelativo, [&] { FPasta.CriarLink(AAlvo, ARelativo.string()); });
    ++FRelatorio.Itens;
  }

  std::vector<TPastaGravada>& Pastas() { return FPastas; }

 private:
  plataforma::TPastaRestauracao FPasta;
  const TAcompanhamento& FAcompanhamento;
  TRelatorioRestauracao& FRelatorio;
  uint64_t FTotal;
  std::vector<char> FPedaco;
  std::vector<TPastaGravada> FPastas;
};

// Gives the folders below APasta their recorded modes (set-id and sticky
// bits cleared) and times, the deepest first: a folder's time changes while
// names are added to it, and one recorded read-only takes no more.
void AjustarPastas(const fs::path& APasta, std::vector<TPastaGravada> APastas) {
  auto profundidade = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
  std::stable_sort(APastas.begin(), APastas.end(), [&](const auto& a, const auto& b) {
    return profundidade(a.Relativo) > profundidade(b.Relativo);
  });
  plataforma::TPastaRestauracao pasta(APasta.string());
  for (const TPastaGravada& p : APastas) {
    NaEntrada(p.Relativo, [&] {
      if (p.Modo)
        pasta.AjustarPasta(p.Relativo.string(), *p.Modo & 0777, p.Modificado);
      else
        pasta.AjustarHoraPasta(p.Relativo.string(), p.Modificado);
    });
  }
}

std::vector<TPastaGravada> ExtrairZip(const TPedidoRestauracaoPasta& APedido,
                                      const fs::path& APasta,
                                      const TAcompanhamento& AAcompanhamento,
                                      TRelatorioRestauracao& ARelatorio) {
  TLeitorZip zip(APedido.Origem, APedido.SenhaZip);
  TDerivacaoAesAntecipada antecipada(zip, APedido.SenhaZip);  // keys on every core
  uint64_t total = 0;
  for (const auto& e : zip.Entradas())
    if (!e.Diretorio()) total += e.Tamanho;
  TEnchimento enchimento(APasta, AAcompanhamento, ARelatorio, total);
  std::vector<std::pair<std::string, fs::path>> links;
  for (const auto& e : zip.Entradas()) {
    const fs::path relativo = CaminhoSeguro(e.Nome);
    const std::optional<unsigned> modo =
        e.Modo != 0 ? std::optional<unsigned>(e.Modo & 07777) : std::nullopt;
    if (e.Diretorio()) {
      enchimento.Pasta(relativo, modo, e.Modificado);
      continue;
    }
    antecipada.Aguardar(e);
    auto leitura = zip.Abrir(e);
    auto ler = [&](char* ABuffer, size_t ATamanho) { return leitura.Ler(ABuffer, ATamanho); };
    if (e.Link()) {
      std::string destinoLink;
      char parte[4096];
      while (size_t lidos = leitura.Ler(parte, sizeof parte)) destinoLink.append(parte, lidos);
      links.emplace_back(destinoLink, relativo);
      continue;
    }
    enchimento.Arquivo(relativo, modo, e.Modificado, ler);
  }
  for (const auto& [destinoLink, relativo] : links) enchimento.Link(destinoLink, relativo);
  return std::move(enchimento.Pastas());
}

std::vector<TPastaGravada> CopiarPastaCopia(const TPedidoRestauracaoPasta& APedido,
                                            const fs::path& APasta,
                                            const TAcompanhamento& AAcompanhamento,
                                            TRelatorioRestauracao& ARelatorio) {
  const fs::path origem = APedido.Origem;
  uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(origem))
    if (e.is_regular_file() && !e.is_symlink()) total += e.file_size();
  TEnchimento enchimento(APasta, AAcompanhamento, ARelatorio, total);
  std::vector<std::pair<std::string, fs::path>> links;
  for (const auto& e : fs::recursive_directory_iterator(origem)) {
    const fs::path relativo = e.path().lexically_relative(origem);
    const auto estado = e.symlink_status();
    if (fs::is_symlink(estado)) {
      links.emplace_back(fs::read_symlink(e.path()).string(), relativo);
    } else if (fs::is_directory(estado)) {
      enchimento.Pasta(relativo, plataforma::ModoArquivo(e.path().string()), Modificado(e.path()));
    } else if (fs::is_regular_file(estado)) {
      plataforma::TArquivoLeitura leitura(e.path().string());
      enchimento.Arquivo(
          relativo, plataforma::ModoArquivo(e.path().string()), Modificado(e.path()),
          [&](char* ABuffer, size_t ATamanho) { return leitura.Ler(ABuffer, ATamanho); });
    }
  }
  for (const auto& [destinoLink, relativo] : links) enchimento.Link(destinoLink, relativo);
  return std::move(enchimento.Pastas());
}

}  // namespace

TRelatorioRestauracao RestaurarPasta(const TPedidoRestauracaoPasta& APedido,
                                     const TAcompanhamento& AAcompanhamento) {
  const auto inicio = std::chrono::steady_clock::now();
  if (APedido.Destino.empty()) throw EvmErro("Informe a pasta de destino");
  std::error_code erro;
  const fs::path destino = fs::absolute(APedido.Destino).lexically_normal();
  const fs::path pastaDestino = destino.filename().empty() ? destino.parent_path() : destino;
  const bool copia = fs::is_directory(APedido.Origem, erro);
  if (!copia && !fs::is_regular_file(APedido.Origem, erro))
    throw EvmErro("A cópia " + APedido.Origem + " não existe");
  const bool existe = fs::exists(fs::symlink_status(pastaDestino, erro));
  if (existe && !APedido.SubstituirExistente)
    throw EDestinoExistente("A pasta " + pastaDestino.string() +
                            " já existe: restaurar sobre ela precisa de confirmação");
  if (existe && !fs::is_directory(pastaDestino, erro))
    throw EvmErro(pastaDestino.string() + " não é uma pasta");

  fs::path pai = pastaDestino.parent_path();
  fs::create_directories(pai);
  const fs::path rascunho =
      existe ? plataforma::CriarPastaUnica(pastaDestino.string(), ".restaurando-")
             : plataforma::CriarPastaUnica(
                   pai.string(), "." + pastaDestino.filename().string() + ".restaurando-");
  TRelatorioRestauracao relatorio;
  relatorio.Destino = pastaDestino.string();
  std::vector<TPastaGravada> pastas;
  try {
    pastas = copia ? CopiarPastaCopia(APedido, rascunho, AAcompanhamento, relatorio)
                   : ExtrairZip(APedido, rascunho, AAcompanhamento, relatorio);
    // A new folder gets its folders' modes and times before it takes its
    // name; an existing one once its contents are moved in.
    if (!existe) AjustarPastas(rascunho, pastas);
  } catch (...) {
    fs::remove_all(rascunho, erro);
    throw;
  }
  try {
    if (existe) {
      plataforma::MoverConteudo(rascunho.string(), pastaDestino.string());
      fs::remove(rascunho);
      AjustarPastas(pastaDestino, pastas);
    } else {
      plataforma::RenomearSemSubstituirPasta(rascunho.string(), pastaDestino.string());
    }
  } catch (const std::exception& e) {
    fs::remove_all(rascunho, erro);
    throw EvmErro(
        std::string(e.what()) +
        (existe ? ". A pasta " + pastaDestino.string() + " ficou restaurada em parte" : ""));
  }
  relatorio.Segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  return relatorio;
}

}  // namespace velmarith
