/*
 * Writes a folder restore into the scratch folder. CaminhoSeguro turns an archive entry name into
 * a path below the folder. TEnchimento makes folders, files and links through
 * plataforma::TPastaRestauracao, counts items and bytes in the report, and feeds the progress
 * callback. NaEntrada turns the errors ELOOP and ENOTDIR from those calls into a refusal that
 * names the entry. Folders are only created during the fill; TEnchimento records them, and
 * AjustarPastas sets their modes and times after every entry is in.
 */
#include "Restauracao/EnchimentoPasta.h"

#include <algorithm>
#include <cerrno>

#include "Plataforma/Erros.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// Each ALer call fills at most this many bytes (1 MiB); cancellation and progress are checked once
// per piece.
constexpr size_t PEDACO = 1 << 20;

// Runs AFazer for the entry ARelativo; a path through a link or a file
// (a copy that tries to write outside the folder) is refused naming it.
template <typename Fazer>
void NaEntrada(const fs::path& ARelativo, Fazer&& AFazer) {
  try {
    AFazer();
  } catch (const EOSError& e) {
    // Any other OS error propagates unchanged.
    if (e.Codigo() != ELOOP && e.Codigo() != ENOTDIR) throw;
    throw EvmErro("Entrada " + ARelativo.string() +
                  " recusada: seu caminho passa por um link ou por um arquivo");
  }
}

}  // namespace

// Only '/' separates parts. Empty and "." parts are skipped, and a ".." anywhere is refused.
// "a//./b/" gives a/b; "./" leaves nothing and is refused; "a/../b" is refused.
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

TEnchimento::TEnchimento(const fs::path& APasta, const TAcompanhamento& AAcompanhamento,
                         TRelatorioRestauracao& ARelatorio, uint64_t ATotal)
    : FPasta(APasta.string()),
      FAcompanhamento(AAcompanhamento),
      FRelatorio(ARelatorio),
      FTotal(ATotal),
      FPedaco(PEDACO) {}

void TEnchimento::VerificarCancelamento() const {
  if (FAcompanhamento.Cancelado()) throw ERestauracaoCancelada();
}

void TEnchimento::Pasta(const fs::path& ARelativo, std::optional<unsigned> AModo,
                        THoraGravada AModificado) {
  NaEntrada(ARelativo, [&] { FPasta.CriarPasta(ARelativo.string()); });
  // Special bits are only reported here; AjustarPastas masks the mode with 0777 when it sets it.
  if (AModo && (*AModo & 07000) != 0)
    FRelatorio.BitsEspeciaisRetirados.push_back(ARelativo.string());
  FPastas.push_back({ARelativo, AModo, AModificado});
  ++FRelatorio.Itens;
}

void TEnchimento::Arquivo(const fs::path& ARelativo, std::optional<unsigned> AModo,
                          THoraGravada AModificado,
                          const std::function<size_t(char*, size_t)>& ALer) {
  VerificarCancelamento();
  // Optional because the file is opened inside the lambda; once NaEntrada returns, saida is set or
  // an exception has left.
  std::optional<plataforma::TArquivoNovo> saida;
  NaEntrada(ARelativo, [&] { saida.emplace(FPasta, ARelativo.string()); });
  if (AModo && (*AModo & 07000) != 0)
    FRelatorio.BitsEspeciaisRetirados.push_back(ARelativo.string());
  // Ends when ALer returns 0. Every chunk adds to the report's byte count before progress is
  // reported against FTotal.
  while (size_t lidos = ALer(FPedaco.data(), FPedaco.size())) {
    VerificarCancelamento();
    saida->Escrever(FPedaco.data(), lidos);
    FRelatorio.Bytes += lidos;
    if (FAcompanhamento.Progresso) FAcompanhamento.Progresso(FRelatorio.Bytes, FTotal);
  }
  // A time of 0 is one that could not be read (a folder copy's file).
  saida->Fechar(AModificado.Segundos != 0 ? std::optional(AModificado.Segundos) : std::nullopt,
                AModo ? *AModo & 0777 : 0600, AModificado.Nanos);
  ++FRelatorio.Itens;
}

void TEnchimento::Link(const std::string& AAlvo, const fs::path& ARelativo) {
  NaEntrada(ARelativo, [&] { FPasta.CriarLink(AAlvo, ARelativo.string()); });
  ++FRelatorio.Itens;
}

void AjustarPastas(const fs::path& APasta, std::vector<TPastaGravada> APastas) {
  // Depth is the number of path parts. The stable sort puts a/b/c before a/b before a, and keeps
  // the given order among equal depths.
  auto profundidade = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
  std::stable_sort(APastas.begin(), APastas.end(), [&](const auto& a, const auto& b) {
    return profundidade(a.Relativo) > profundidade(b.Relativo);
  });
  plataforma::TPastaRestauracao pasta(APasta.string());
  for (const TPastaGravada& p : APastas) {
    const auto& h = p.Modificado;
    NaEntrada(p.Relativo, [&] {
      if (p.Modo)
        pasta.AjustarPasta(p.Relativo.string(), *p.Modo & 0777, h.Segundos, h.Nanos);
      else
        pasta.AjustarHoraPasta(p.Relativo.string(), h.Segundos, h.Nanos);
    });
  }
}

}  // namespace velmarith
