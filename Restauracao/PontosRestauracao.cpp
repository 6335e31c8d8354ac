/*
 * Finds a task's time-stamped copies in a folder and reads each copy's manifest from a folder copy
 * or from inside its ZIP archive. PontosDaTarefa lists the entries whose names carry a stamp,
 * sorts them by stamp, and then for each one reads the manifest, checks every copy the manifest
 * names with VerificarNomeCopia and records the named copies that are missing. A failure is stored
 * on that point, not thrown. LerMomento turns the moment a user types into a stamp, and
 * PontoNoMomento compares it with the sorted stamps as plain strings; this works because every
 * stamp has the same fixed width of digits.
 */
#include "Restauracao/PontosRestauracao.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// A manifest lists every path of the sources: a few hundred bytes each. A
// larger one is no manifest of ours, and is not read into memory.
constexpr uint64_t MAXIMO_MANIFESTO = uint64_t{1} << 30;

// Eight date digits, "_" and six time digits.
constexpr size_t TAMANHO_MARCA = 15;  // yyyymmdd_hhnnss

bool Digitos(const std::string& ATexto, size_t AInicio, size_t ATamanho) {
  if (AInicio + ATamanho > ATexto.size()) return false;
  for (size_t i = AInicio; i < AInicio + ATamanho; ++i)
    if (!std::isdigit(static_cast<unsigned char>(ATexto[i]))) return false;
  return true;
}

bool MarcaValida(const std::string& ATexto) {
  // Only the shape is checked here; for example, "20261216_180005" passes.
  return ATexto.size() == TAMANHO_MARCA && ATexto[8] == '_' && Digitos(ATexto, 0, 8) &&
         Digitos(ATexto, 9, 6);
}

// The stamp of ANome when it is one of ATarefa's copy names, else empty.
std::string MarcaDoNome(const std::string& ANome, const std::string& ATarefa) {
  const std::string prefixo = ATarefa + "_";
  if (!ANome.starts_with(prefixo)) return {};
  std::string resto = ANome.substr(prefixo.size());
  // For task "vendas", "vendas_20261216_180005.zip" gives its 19-character rest trimmed to
  // "20261216_180005". A name such as "vendas_x_20261216_180005" fails MarcaValida and gives "".
  if (resto.size() == TAMANHO_MARCA + 4 && resto.ends_with(".zip")) resto.resize(TAMANHO_MARCA);
  return MarcaValida(resto) ? resto : std::string();
}

std::string LerTudo(const std::function<size_t(char*, size_t)>& ALer, const std::string& ACopia) {
  std::string texto;
  char parte[1 << 16];
  // Reading goes in 64 KiB pieces, and the check follows each append, so at most the limit plus
  // one piece is held before it raises.
  while (size_t lidos = ALer(parte, sizeof parte)) {
    texto.append(parte, lidos);
    if (texto.size() > MAXIMO_MANIFESTO)
      throw EvmErro("O manifesto da cópia " + ACopia + " é grande demais");
  }
  return texto;
}

int DiasDoMes(int AAno, int AMes) {
  static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years and 1900 is not; AMes must be 1 to 12, which LerMomento checks
  // before it calls here.
  const bool bissexto = (AAno % 4 == 0 && AAno % 100 != 0) || AAno % 400 == 0;
  return AMes == 2 && bissexto ? 29 : dias[AMes - 1];
}

}  // namespace

std::optional<TManifestoCopia> LerManifestoDaCopia(const std::string& ACopia,
                                                   const std::string& ASenha) {
  std::error_code erro;
  std::string texto;
  // symlink_status does not follow links, so a link to a folder, or a path whose status fails, is
  // opened as a ZIP archive.
  if (fs::is_directory(fs::symlink_status(ACopia, erro))) {
    const fs::path arquivo = fs::path(ACopia) / NOME_MANIFESTO;
    const auto estado = fs::symlink_status(arquivo, erro);
    // A missing manifest means a copy without one; anything other than a regular file, a link
    // included, raises.
    if (!fs::exists(estado)) return std::nullopt;
    if (!fs::is_regular_file(estado))
      throw EvmErro("O manifesto da cópia " + ACopia + " não é um arquivo");
    plataforma::TArquivoLeitura leitura(arquivo.string());
    texto = LerTudo([&](char* B, size_t T) { return leitura.Ler(B, T); }, ACopia);
  } else {
    TLeitorZip zip(ACopia, ASenha);
    const auto& entradas = zip.Entradas();
    const auto e = std::find_if(entradas.begin(), entradas.end(),
                                [](const TEntradaZip& E) { return E.Nome == NOME_MANIFESTO; });
    if (e == entradas.end()) return std::nullopt;
    // The size comes from the archive's entry record and is checked before any bytes are read;
    // LerTudo still limits the bytes it actually reads.
    if (e->Link() || e->Tamanho > MAXIMO_MANIFESTO)
      throw EvmErro("O manifesto da cópia " + ACopia + " não é um arquivo de manifesto");
    auto leitura = zip.Abrir(*e);
    texto = LerTudo([&](char* B, size_t T) { return leitura.Ler(B, T); }, ACopia);
  }
  try {
    return LerManifesto(texto);
  } catch (const std::exception& e) {
    // Parse errors from LerManifesto are raised again with the copy's name.
    throw EvmErro("Manifesto da cópia " + ACopia + " inválido: " + e.what());
  }
}

void VerificarNomeCopia(const std::string& ANome, const std::string& ATarefa) {
  if (ANome == COPIA_PROPRIA) return;
  // Without "/", NUL or "..", and with the task's stamped form required, a name can only point
  // into the same folder as the copy being read.
  if (ANome.find('/') != std::string::npos || ANome.find('\0') != std::string::npos ||
      ANome == ".." || MarcaDoNome(ANome, ATarefa).empty())
    throw EvmErro("O manifesto nomeia \"" + ANome + "\", que não é uma cópia da tarefa " + ATarefa +
                  " na mesma pasta");
}

std::vector<std::string> CopiasNecessarias(const TManifestoCopia& AManifesto) {
  std::vector<std::string> copias;
  std::set<std::string> vistas;
  // The set drops repeated names, and the vector keeps the order in which each was first named.
  for (const auto& item : AManifesto.Itens)
    if (item.Copia != COPIA_PROPRIA && vistas.insert(item.Copia).second)
      copias.push_back(item.Copia);
  return copias;
}

std::vector<TPontoTarefa> PontosDaTarefa(const std::string& APasta, const std::string& ATarefa,
                                         const std::string& ASenha) {
  std::vector<TPontoTarefa> pontos;
  std::set<std::string> nomes;
  std::error_code erro;
  fs::directory_iterator it(APasta, erro);
  // Only an unreadable folder raises; an entry whose status cannot be read gets no type and is
  // skipped below.
  if (erro) throw ErroSistema(erro.value(), APasta);
  for (const auto& e : it) {
    const std::string nome = e.path().filename().string();
    const std::string marca = MarcaDoNome(nome, ATarefa);
    if (marca.empty()) continue;
    const auto estado = e.symlink_status(erro);
    const bool zip = nome.ends_with(".zip");
    // A ".zip" name must be a regular file and any other name a folder; links fail both tests and
    // are skipped.
    if (zip ? !fs::is_regular_file(estado) : !fs::is_directory(estado)) continue;
    // Every copy that is listed goes into nomes, so missing copies are found by bare name, which
    // is the form VerificarNomeCopia allows.
    nomes.insert(nome);
    TPontoTarefa ponto;
    ponto.Caminho = e.path().string();
    ponto.Nome = nome;
    ponto.Marca = marca;
    pontos.push_back(std::move(ponto));
  }
  std::sort(pontos.begin(), pontos.end(), [](const auto& a, const auto& b) {
    // With equal stamps the folder sorts before its ".zip", because the shorter name is a prefix
    // of the longer one.
    return a.Marca != b.Marca ? a.Marca < b.Marca : a.Nome < b.Nome;
  });
  for (auto& p : pontos) {
    try {
      const auto manifesto = LerManifestoDaCopia(p.Caminho, ASenha);
      if (!manifesto) continue;
      p.Manifesto = true;
      p.Tipo = manifesto->Tipo;
      for (const auto& copia : CopiasNecessarias(*manifesto)) {
        // The check uses the task the manifest records, not ATarefa.
        VerificarNomeCopia(copia, manifesto->Tarefa);
        if (!nomes.contains(copia)) p.Faltando.push_back(copia);
      }
    } catch (const std::exception& e) {
      // The point keeps whatever was set before the failure, and the listing goes on with the next
      // point.
      p.Erro = e.what();
    }
  }
  return pontos;
}

std::string LerMomento(const std::string& ATexto) {
  const EvmErro invalido("Momento inválido: \"" + ATexto +
                         "\" (use AAAA-MM-DD, AAAA-MM-DD HH:MM ou AAAA-MM-DD HH:MM:SS)");
  const std::string& t = ATexto;
  const bool data = t.size() >= 10 && Digitos(t, 0, 4) && t[4] == '-' && Digitos(t, 5, 2) &&
                    t[7] == '-' && Digitos(t, 8, 2);
  const bool hora = t.size() >= 16 && (t[10] == ' ' || t[10] == 'T') && Digitos(t, 11, 2) &&
                    t[13] == ':' && Digitos(t, 14, 2);
  const bool segundos = t.size() == 19 && hora && t[16] == ':' && Digitos(t, 17, 2);
  // Only lengths 10, 16 and 19 in their forms are accepted; "2026-12-16 18" and "2026-12-16
  // 18:00:0" both raise.
  if (!data || (t.size() != 10 && !(t.size() == 16 && hora) && !segundos)) throw invalido;
  const int ano = std::stoi(t.substr(0, 4)), mes = std::stoi(t.substr(5, 2)),
            dia = std::stoi(t.substr(8, 2));
  const std::string hh = t.size() > 10 ? t.substr(11, 2) : "23";
  const std::string mm = t.size() > 10 ? t.substr(14, 2) : "59";
  const std::string ss = segundos ? t.substr(17, 2) : "59";
  // "2025-02-29" raises because DiasDoMes gives 28; "2024-02-29" passes.
  if (mes < 1 || mes > 12 || dia < 1 || dia > DiasDoMes(ano, mes) || std::stoi(hh) > 23 ||
      std::stoi(mm) > 59 || std::stoi(ss) > 59)
    throw invalido;
  // "2026-12-16" gives 20261216_235959, and "2026-12-16T18:00" gives 20261216_180059.
  return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "_" + hh + mm + ss;
}

std::string TextoMarca(const std::string& AMarca) {
  // Text that is not a stamp is returned unchanged.
  if (!MarcaValida(AMarca)) return AMarca;
  return AMarca.substr(0, 4) + "-" + AMarca.substr(4, 2) + "-" + AMarca.substr(6, 2) + " " +
         AMarca.substr(9, 2) + ":" + AMarca.substr(11, 2) + ":" + AMarca.substr(13, 2);
}

const TPontoTarefa& PontoNoMomento(const std::vector<TPontoTarefa>& APontos,
                                   const std::string& AMarca) {
  const TPontoTarefa* escolhido = nullptr;
  for (const auto& p : APontos)
    if (AMarca.empty() || p.Marca <= AMarca) escolhido = &p;
  if (!escolhido)
    throw EvmErro(APontos.empty()
                      ? std::string("Nenhuma cópia da tarefa nesta pasta")
                      : "Nenhuma cópia da tarefa em " + TextoMarca(AMarca) +
                            " ou antes; a mais antiga é de " + TextoMarca(APontos.front().Marca));
  return *escolhido;
}

}  // namespace velmarith
