/*
 * Gives TLeitorDump one way to read a backup, whatever its source. The constructor opens either
 * the ZIP archive (picking its dump entry and opening that entry) or the plain file, fills just
 * that source in TImpl and sets FTotal from that entry's or that file's size. Ler then forwards
 * each read to whichever source was filled.
 */
#include "Restauracao/LeitorDump.h"

#include <optional>

#include "Plataforma/ArquivosRestauracao.h"
#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

struct TLeitorDump::TImpl {
  // Entrada is declared after Zip, so it is destroyed before the archive it was opened from.
  std::optional<plataforma::TArquivoLeitura> Arquivo;
  std::optional<TLeitorZip> Zip;
  std::optional<TLeitorZip::TLeitura> Entrada;
};

namespace {

const TEntradaZip& EscolherDump(const TLeitorZip& AZip) {
  const TEntradaZip* unica = nullptr;
  const TEntradaZip* sql = nullptr;
  int arquivos = 0, sqls = 0;
  for (const auto& e : AZip.Entradas()) {
    if (e.Diretorio()) continue;
    ++arquivos;
    unica = &e;
    const std::string& n = e.Nome;
    // The suffix must follow at least one character, so an entry named just ".sql" does not count,
    // and neither does a mixed-case ".Sql".
    if (n.size() > 4 &&
        (n.compare(n.size() - 4, 4, ".sql") == 0 || n.compare(n.size() - 4, 4, ".SQL") == 0)) {
      ++sqls;
      sql = &e;
    }
  }
  // With entries a.sql and notes.txt, a.sql is chosen; with only data.bin, data.bin is chosen;
  // with a.sql and b.sql there is no choice and it raises.
  if (sqls == 1) return *sql;
  if (arquivos == 1) return *unica;
  throw EvmErro("O arquivo ZIP não contém um único arquivo .sql para restaurar");
}

}  // namespace

TLeitorDump::TLeitorDump(const std::string& AArquivo, const std::string& ASenhaZip)
    : FImpl(std::make_unique<TImpl>()) {
  if (TLeitorZip::EhZip(AArquivo)) {
    FImpl->Zip.emplace(AArquivo, ASenhaZip);
    const TEntradaZip& dump = EscolherDump(*FImpl->Zip);
    FTotal = dump.Tamanho;
    FImpl->Entrada.emplace(FImpl->Zip->Abrir(dump));
  } else {
    try {
      FImpl->Arquivo.emplace(AArquivo);
    } catch (const EvmErro& e) {
      // The reason from the platform layer is kept; the path is added in front of it.
      throw EvmErro("Não foi possível abrir " + AArquivo + ": " + e.what());
    }
    FTotal = FImpl->Arquivo->Tamanho();
  }
}

TLeitorDump::~TLeitorDump() = default;

size_t TLeitorDump::Ler(char* ABuffer, size_t ATamanho) {
  return FImpl->Entrada ? FImpl->Entrada->Ler(ABuffer, ATamanho)
                        : FImpl->Arquivo->Ler(ABuffer, ATamanho);
}

}  // namespace velmarith
