#include "Zip/EscritorZip.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"
#include "Zip/CompactacaoDeflate.h"
#include "Plataforma/Erros.h"
#include "Zip/GravadorZip.h"
#include "Zip/LeitorZip.h"
#include "Plataforma/ArquivosBackup.h"
#include "Comum/Segredo.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// File type bits of the Unix mode in an entry's external attributes, and the
// MS-DOS directory and read-only attributes Windows readers look at.
constexpr uint32_t MODO_ARQUIVO = 0100000;
constexpr uint32_t MODO_DIRETORIO = 0040000;
constexpr uint32_t MODO_LINK = 0120000;
constexpr uint32_t DOS_DIRETORIO = 0x10;
constexpr uint32_t DOS_SOMENTE_LEITURA = 0x01;
constexpr uint16_t METODO_DEFLATE = 8;

struct TEntradaDisco {
  std::string Caminho;
  std::string Nome;
  bool Diretorio = false;
  bool Link = false;
  std::string AlvoLink = {};  // a link's data: its target, as readers restore it
  time_t Modificacao = 0;
  uint32_t Permissoes = 0;
  uint64_t Tamanho = 0;
};

TEntradaDisco LerEntrada(const std::string& ACaminho, const std::string& ANome, bool ADiretorio) {
  std::error_code erro;
  // Entry names are marked UTF-8. A file name in a legacy single-byte
  // encoding is taken as Windows-1252, so readers show its letters.
  TEntradaDisco e{ACaminho, Utf8Valida(ANome) ? ANome : Windows1252ParaUtf8(ANome), ADiretorio};
  auto estado = fs::status(ACaminho, erro);
  if (erro) throw EvmErro(ACaminho + ": " + erro.message());
  auto quando = fs::last_write_time(ACaminho, erro);
  if (erro) throw EvmErro(ACaminho + ": " + erro.message());
  e.Modificacao = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(quando));
  e.Permissoes = static_cast<uint32_t>(estado.permissions()) & 07777;
  if (!ADiretorio) {
    e.Tamanho = fs::file_size(ACaminho, erro);
    if (erro) throw EvmErro(ACaminho + ": " + erro.message());
  }
  return e;
}

// A link entry: the Unix link type with every permission, the target as
// its data, as Unix zip tools store it, so readers make a link again.
TEntradaDisco LerLink(const std::string& ACaminho, const std::string& ANome) {
  TEntradaDisco e{ACaminho, Utf8Valida(ANome) ? ANome : Windows1252ParaUtf8(ANome), false};
  std::error_code erro;
  e.AlvoLink = fs::read_symlink(ACaminho, erro).string();
  if (erro) throw EvmErro(ACaminho + ": " + erro.message());
  e.Link = true;
  e.Permissoes = 0777;
  e.Modificacao = plataforma::ModificacaoLink(ACaminho);
  e.Tamanho = e.AlvoLink.size();
  return e;
}

uint32_t AtributosExternos(const TEntradaDisco& AEntrada) {
  uint32_t atributos = AEntrada.Permissoes << 16;
  if (AEntrada.Diretorio)
    atributos |= (MODO_DIRETORIO << 16) | DOS_DIRETORIO;
  else if (AEntrada.Link)
    atributos |= MODO_LINK << 16;
  else
    atributos |= MODO_ARQUIVO << 16;
  if ((AEntrada.Permissoes & 0222) == 0) atributos |= DOS_SOMENTE_LEITURA;
  return atributos;
}

// What a new archive's data moves through on its way to the disk.
constexpr size_t TAMANHO_BLOCO = 1 << 20;

// A file descriptor closed on every path.
struct TArquivoAberto {
  int Fd;
  ~TArquivoAberto() {
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

struct TEscritorZip::TImpl {
  std::string FArquivoZip;
  std::string FSenha;  // the bytes the scheme is keyed with
  TChavesAesZip* FChaves = nullptr;
  bool FAes = false;          // AES-256; else traditional when FSenha is not empty
  bool FFechado = false;
  std::unique_ptr<TLeitorZip> FExistente;  // the archive already at the path, if any
  std::vector<TEntradaDisco> FEntradas;
  std::unique_ptr<TCompactacaoDeflate> FCompactacao;
  std::vector<unsigned char>
      FBloco;  // what GravarNovo moves from the workers or a file to the disk

  ~TImpl() { ApagarSegredo(FSenha); }

  [[noreturn]] void Falhar(const std::string& ATexto) const {
    throw EvmErro("ZIP " + FArquivoZip + ": " + ATexto);
  }
  bool Tradicional() const { return !FSenha.empty() && !FAes; }

  std::vector<std::string> CriarCompactacao();
  void CopiarExistentes(TGravadorZip& AGravador, const std::unordered_map<std::string, size_t>& ANovas);
  void GravarNovo();
  void GravarEntrada(TGravadorZip& AGravador, const TEntradaDisco& AEntrada, size_t AIndiceArquivo);
  void GravarArmazenado(TGravadorZip& AGravador, TCabecalhoZip& ACabecalho,
                        const TEntradaDisco& AEntrada, uint64_t ATamanho, TCifraAesZip* ACifraAes);
};

TEscritorZip::TEscritorZip(const std::string& AArquivoZip, const TSenhaZip& ASenha,
                           TChavesAesZip* AChaves)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->FChaves = AChaves;
  FImpl->FArquivoZip = AArquivoZip;
  FImpl->FSenha = ASenha.Bytes();
  FImpl->FAes = !FImpl->FSenha.empty() && ASenha.Criptografia == TCriptografiaZip::Aes256;
  std::error_code erro;
  if (fs::exists(AArquivoZip, erro)) {
    try {
      FImpl->FExistente = std::make_unique<TLeitorZip>(AArquivoZip, std::string());
    } catch (const std::exception& e) {
      FImpl->Falhar(e.what());
    }
  }
}

TEscritorZip::~TEscritorZip() = default;

void TEscritorZip::AdicionarArquivo(const std::string& ACaminhoDisco,
                                    const std::string& ANomeEntrada) {
  FImpl->FEntradas.push_back(LerEntrada(ACaminhoDisco, ANomeEntrada, false));
}

void TEscritorZip::AdicionarLink(const std::string& ACaminhoDisco,
                                 const std::string& ANomeEntrada) {
  FImpl->FEntradas.push_back(LerLink(ACaminhoDisco, ANomeEntrada));
}

void TEscritorZip::AdicionarDiretorio(const std::string& ACaminhoDisco,
                                      const std::string& ANomeEntrada) {
  std::string nome = ANomeEntrada;
  if (nome.empty() || nome.back() != '/') nome += '/';
  FImpl->FEntradas.push_back(LerEntrada(ACaminhoDisco, nome, true));
}

std::vector<std::string> TEscritorZip::TImpl::CriarCompactacao() {
  std::vector<std::string> caminhos;
  for (const auto& e : FEntradas)
    if (!e.Diretorio && !e.Link) caminhos.push_back(e.Caminho);
  FCompactacao = std::make_unique<TCompactacaoDeflate>(
      TvmUtil::BuscarDiretorioTemporario(), 256ull << 20,
      FAes ? FSenha : std::string(), FChaves);
  return caminhos;
}

// The archive is laid down here, every entry's data encrypted by table (AES
// by OpenSSL) as it is written, into a temporary file beside the archive
// that is renamed over it once whole. An archive already at the path is
// added to: its entries are copied as they are stored (never decrypted or
// inflated again), but for those a new entry of the same name replaces.
void TEscritorZip::TImpl::GravarNovo() {
  // Entries are written in order while the workers deflate the files after
  // them.
  std::string temporario = FArquivoZip + ".XXXXXX";
  const int fd = ::mkostemp(temporario.data(), O_CLOEXEC);
  if (fd < 0) Falhar(TextoErroSistema(errno));
  TArquivoAberto arquivo{fd};
  const std::vector<std::string> caminhos = CriarCompactacao();  // makes FCompactacao
  FCompactacao->Iniciar(caminhos);
  FBloco.resize(TAMANHO_BLOCO);
  try {
    TGravadorZip gravador(fd);
    // Two names on disk may become one in the archive (a legacy name read
    // as Windows-1252 beside its UTF-8 twin): the one added last is kept.
    std::unordered_map<std::string, size_t> ultima;
    for (size_t i = 0; i < FEntradas.size(); ++i) ultima[FEntradas[i].Nome] = i;
    if (FExistente) CopiarExistentes(gravador, ultima);
    size_t indice = 0;
    for (size_t i = 0; i < FEntradas.size(); ++i) {
      const TEntradaDisco& e = FEntradas[i];
      const size_t indiceArquivo = e.Diretorio || e.Link ? 0 : indice++;
      if (ultima[e.Nome] == i) GravarEntrada(gravador, e, indiceArquivo);
    }
    gravador.Fechar();
    arquivo.Fd = -1;
    if (::close(fd) != 0) throw ErroSistema(errno);
    plataforma::RenomearSubstituindo(temporario, FArquivoZip);
  } catch (const std::exception& e) {
    FCompactacao.reset();  // stops the workers
    std::error_code erro;
    fs::remove(temporario, erro);
    if (dynamic_cast<const EvmErro*>(&e)) throw;
    Falhar(e.what());
  }
  FCompactacao.reset();
}

void TEscritorZip::TImpl::CopiarExistentes(TGravadorZip& AGravador,
                                           const std::unordered_map<std::string, size_t>& ANovas) {
  for (const TEntradaZip& e : FExistente->Entradas()) {
    if (ANovas.contains(e.Nome)) continue;
    TCabecalhoZip c;
    c.Nome = e.Nome;
    c.Metodo = e.Metodo;
    c.Cifra = e.Cifra;
    c.Descritor = e.Descritor;
    c.Modificacao = e.Modificado;
    c.AtributosExternos = e.AtributosExternos;
    c.Crc = e.Crc;
    c.TamanhoOriginal = e.Tamanho;
    c.TamanhoGravado = e.TamanhoGravado;
    AGravador.IniciarEntrada(c);
    uint64_t posicao = FExistente->InicioDados(e);
    for (uint64_t resta = e.TamanhoGravado; resta > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(FBloco.size(), resta));
      FExistente->LerGravado(e, posicao, FBloco.data(), n);
      AGravador.Escrever(FBloco.data(), n);
      posicao += n;
      resta -= n;
    }
    AGravador.TerminarEntrada(e.Crc, e.Tamanho, e.TamanhoGravado);
  }
}

void TEscritorZip::TImpl::GravarEntrada(TGravadorZip& AGravador, const TEntradaDisco& AEntrada,
                                        size_t AIndiceArquivo) {
  TCabecalhoZip c;
  c.Nome = AEntrada.Nome;
  c.Modificacao = AEntrada.Modificacao;
  c.AtributosExternos = AtributosExternos(AEntrada);
  if (AEntrada.Diretorio) {  // no data to hide
    AGravador.IniciarEntrada(c);
    AGravador.TerminarEntrada(0, 0, 0);
    return;
  }
  if (AEntrada.Link) {
    c.Crc = libdeflate_crc32(0, AEntrada.AlvoLink.data(), AEntrada.AlvoLink.size());
    c.TamanhoOriginal = AEntrada.AlvoLink.size();
    GravarArmazenado(AGravador, c, AEntrada, AEntrada.AlvoLink.size(), nullptr);
    return;
  }
  const TDeflateResultado& r = FCompactacao->Resultado(AIndiceArquivo);
  if (!r.Erro.empty()) Falhar(AEntrada.Caminho + ": " + r.Erro);
  if (r.Armazenar) {
    c.Crc = r.Crc;
    c.TamanhoOriginal = r.TamanhoOriginal;
    GravarArmazenado(AGravador, c, AEntrada, r.TamanhoOriginal, r.CifraArmazenado.get());
    FCompactacao->Descartar(AIndiceArquivo);
    return;
  }
  // Every deflated entry of an AES archive was encrypted by the workers:
  // one that was not must never reach the archive in the clear.
  if (FAes && !r.Cifrado) Falhar(AEntrada.Caminho + ": não cifrado");
  // Deflated by the workers; AES data also encrypted there.
  c.Metodo = METODO_DEFLATE;
  c.Crc = r.Crc;
  c.TamanhoOriginal = r.TamanhoOriginal;
  c.TamanhoGravado = r.TamanhoComprimido;
  std::optional<TCifraTradicionalZip> cifra;
  std::array<unsigned char, TCifraTradicionalZip::TAMANHO_CABECALHO> cabecalho{};
  if (r.Cifrado) {
    c.Cifra = TCifraEntrada::Aes256;
  } else if (Tradicional()) {
    c.Cifra = TCifraEntrada::Tradicional;
    cifra.emplace(FSenha);
    cabecalho = cifra->Cabecalho(static_cast<unsigned char>(r.Crc >> 24));
    c.TamanhoGravado += cabecalho.size();
  }
  AGravador.IniciarEntrada(c);
  if (cifra) AGravador.Escrever(cabecalho.data(), cabecalho.size());
  for (uint64_t feito = 0; feito < r.TamanhoComprimido;) {
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(FBloco.size(), r.TamanhoComprimido - feito));
    FCompactacao->Ler(r, feito, reinterpret_cast<char*>(FBloco.data()), n);
    if (cifra) cifra->Cifrar(FBloco.data(), n);
    AGravador.Escrever(FBloco.data(), n);
    feito += n;
  }
  AGravador.TerminarEntrada(c.Crc, c.TamanhoOriginal, c.TamanhoGravado);
  FCompactacao->Descartar(AIndiceArquivo);
}

// Stored data: a link's target, or a file read once more from the disk up to
// the size its first reading found. The CRC and size of what was read this
// time are the ones recorded. Under the traditional scheme the header is
// tested against the entry's time, and a data descriptor follows: the CRC
// is known only at the end.
void TEscritorZip::TImpl::GravarArmazenado(TGravadorZip& AGravador, TCabecalhoZip& c,
                                           const TEntradaDisco& AEntrada, uint64_t ATamanho,
                                           TCifraAesZip* ACifraAes) {
  std::optional<TCifraTradicionalZip> tradicional;
  std::optional<TCifraAesZip> aesProprio;
  TCifraAesZip* aes = nullptr;
  std::string inicio;
  if (Tradicional()) {
    c.Cifra = TCifraEntrada::Tradicional;
    c.Descritor = true;
    tradicional.emplace(FSenha);
    const auto cabecalho =
        tradicional->Cabecalho(static_cast<unsigned char>(HoraDataDos(c.Modificacao).first >> 8));
    inicio.assign(cabecalho.begin(), cabecalho.end());
  } else if (FAes) {
    c.Cifra = TCifraEntrada::Aes256;
    aes = ACifraAes ? ACifraAes : &aesProprio.emplace(FSenha, FChaves);
    inicio.assign(aes->Cabecalho().begin(), aes->Cabecalho().end());
  }
  const uint64_t acrescimo = inicio.size() + (aes ? TCifraAesZip::TAMANHO_AUTENTICACAO : 0);
  c.TamanhoGravado = ATamanho + acrescimo;
  AGravador.IniciarEntrada(c);
  AGravador.Escrever(inicio.data(), inicio.size());
  uint32_t crc = 0;
  uint64_t lido = 0;
  auto gravar = [&](unsigned char* ADados, size_t ATamanhoBloco) {
    crc = libdeflate_crc32(crc, ADados, ATamanhoBloco);
    lido += ATamanhoBloco;
    if (tradicional) tradicional->Cifrar(ADados, ATamanhoBloco);
    if (aes) aes->Cifrar(ADados, ATamanhoBloco);
    AGravador.Escrever(ADados, ATamanhoBloco);
  };
  if (AEntrada.Link) {
    std::string alvo = AEntrada.AlvoLink;
    gravar(reinterpret_cast<unsigned char*>(alvo.data()), alvo.size());
  } else if (ATamanho > 0) {
    TArquivoAberto arquivo{::open(AEntrada.Caminho.c_str(), O_RDONLY | O_CLOEXEC)};
    if (arquivo.Fd < 0) Falhar(AEntrada.Caminho + ": " + TextoErroSistema(errno));
    while (lido < ATamanho) {
      const size_t quer = static_cast<size_t>(std::min<uint64_t>(FBloco.size(), ATamanho - lido));
      const ssize_t n = ::read(arquivo.Fd, FBloco.data(), quer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Falhar(AEntrada.Caminho + ": " + TextoErroSistema(errno));
      if (n == 0) break;  // shorter than when first read
      gravar(FBloco.data(), static_cast<size_t>(n));
    }
  }
  if (aes) {
    const auto codigo = aes->Autenticacao();
    AGravador.Escrever(codigo.data(), codigo.size());
  }
  AGravador.TerminarEntrada(crc, lido, lido + acrescimo);
}

void TEscritorZip::Fechar() {
  if (FImpl->FFechado) return;
  FImpl->FFechado = true;
  FImpl->GravarNovo();
}

}  // namespace velmarith
