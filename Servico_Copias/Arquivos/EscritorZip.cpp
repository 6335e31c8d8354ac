#include "EscritorZip.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "CifraAesZip.h"
#include "CifraTradicionalZip.h"
#include "CompactacaoDeflate.h"
#include "Erros.h"
#include "GravadorZip.h"
#include "Plataforma/ArquivoOrigem.h"
#include "Plataforma/ArquivosBackup.h"
#include "Windows1252.h"
#include "untUtil.h"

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

struct TEntradaZip {
  std::string Caminho;
  std::string Nome;
  bool Diretorio = false;
  bool Link = false;
  std::string AlvoLink = {};  // a link's data: its target, as readers restore it
  time_t Modificacao = 0;
  uint32_t Permissoes = 0;
  uint64_t Tamanho = 0;
};

// What a deflated entry's source hands to libzip: data deflated beforehand
// (and, for AES, encrypted beforehand), so libzip copies it as it is. Under
// the traditional scheme the data is encrypted here as libzip copies it: the
// header depends on the whole file's CRC, known only once it is deflated.
struct TFonteDeflate {
  const TCompactacaoDeflate* Compactacao;
  const TDeflateResultado* Resultado;
  time_t Modificacao;
  const std::string* SenhaTradicional = nullptr;  // the password, when encrypting here
  std::optional<TCifraTradicionalZip> Cifra = {};
  std::array<unsigned char, TCifraTradicionalZip::TAMANHO_CABECALHO> Cabecalho = {};
  uint64_t Posicao = 0;
  zip_error_t Erro{};

  uint64_t Acrescimo() const { return SenhaTradicional ? Cabecalho.size() : 0; }
};

zip_int64_t LerFonteDeflate(void* AEstado, void* ADados, zip_uint64_t ATamanho,
                            zip_source_cmd_t AComando) {
  auto& fonte = *static_cast<TFonteDeflate*>(AEstado);
  switch (AComando) {
    case ZIP_SOURCE_OPEN:
      fonte.Posicao = 0;
      if (fonte.SenhaTradicional) {
        try {
          fonte.Cifra.emplace(*fonte.SenhaTradicional);
          fonte.Cabecalho =
              fonte.Cifra->Cabecalho(static_cast<unsigned char>(fonte.Resultado->Crc >> 24));
        } catch (const std::exception&) {
          zip_error_set(&fonte.Erro, ZIP_ER_INTERNAL, 0);
          return -1;
        }
      }
      return 0;
    case ZIP_SOURCE_READ: {
      auto* destino = static_cast<unsigned char*>(ADados);
      size_t entregue = 0;
      while (fonte.Posicao < fonte.Acrescimo() && entregue < ATamanho) {
        destino[entregue++] = fonte.Cabecalho[fonte.Posicao++];
      }
      const uint64_t noDado = fonte.Posicao - fonte.Acrescimo();
      const uint64_t resta = fonte.Resultado->TamanhoComprimido - noDado;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(ATamanho - entregue, resta));
      try {
        fonte.Compactacao->Ler(*fonte.Resultado, noDado,
                               reinterpret_cast<char*>(destino + entregue), n);
      } catch (const std::exception&) {
        zip_error_set(&fonte.Erro, ZIP_ER_READ, errno);
        return -1;
      }
      if (fonte.Cifra) fonte.Cifra->Cifrar(destino + entregue, n);
      fonte.Posicao += n;
      return static_cast<zip_int64_t>(entregue + n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(ADados);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                  ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
      st->size = fonte.Resultado->TamanhoOriginal;
      st->comp_size = fonte.Resultado->TamanhoComprimido + fonte.Acrescimo();
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = fonte.Resultado->Crc;
      st->mtime = fonte.Modificacao;
      st->encryption_method = fonte.Resultado->Cifrado ? ZIP_EM_AES_256
                              : fonte.SenhaTradicional ? ZIP_EM_TRAD_PKWARE
                                                       : ZIP_EM_NONE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&fonte.Erro, ADados, ATamanho);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&fonte.Erro, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

bool Utf8Valido(const std::string& ATexto) {
  for (size_t i = 0; i < ATexto.size();) {
    const auto c = static_cast<unsigned char>(ATexto[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > ATexto.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(ATexto[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEntradaZip LerEntrada(const std::string& ACaminho, const std::string& ANome, bool ADiretorio) {
  std::error_code erro;
  // Entry names are marked UTF-8. A file name in a legacy single-byte
  // encoding is taken as Windows-1252, so readers show its letters.
  TEntradaZip e{ACaminho, Utf8Valido(ANome) ? ANome : Windows1252ParaUtf8(ANome), ADiretorio};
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
TEntradaZip LerLink(const std::string& ACaminho, const std::string& ANome) {
  TEntradaZip e{ACaminho, Utf8Valido(ANome) ? ANome : Windows1252ParaUtf8(ANome), false};
  std::error_code erro;
  e.AlvoLink = fs::read_symlink(ACaminho, erro).string();
  if (erro) throw EvmErro(ACaminho + ": " + erro.message());
  e.Link = true;
  e.Permissoes = 0777;
  e.Modificacao = plataforma::ModificacaoLink(ACaminho);
  e.Tamanho = e.AlvoLink.size();
  return e;
}

// A file that went away or became unreadable between the listing and its
// reading is left out, as one unreadable at the listing is; any other
// failure fails the archive.
bool Omissivel(int ACodigo) { return ACodigo == ENOENT || ACodigo == EACCES || ACodigo == EPERM; }

uint32_t AtributosExternos(const TEntradaZip& AEntrada) {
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
  zip_uint16_t FMetodoCifra = ZIP_EM_NONE;
  zip_t* FZip = nullptr;
  bool FNovo = true;
  std::vector<TEntradaZip> FEntradas;
  std::unique_ptr<TCompactacaoDeflate> FCompactacao;
  std::vector<TDeflateResultado> FResultados;
  std::deque<TFonteDeflate> FFontes;
  std::vector<unsigned char>
      FBloco;  // what GravarNovo moves from the workers or a file to the disk
  std::vector<TArquivoOmitido> FOmitidos;

  using TLeitor = std::function<size_t(unsigned char* ADestino, size_t ATamanho)>;

  [[noreturn]] void Falhar(const std::string& ATexto) const {
    throw EvmErro("ZIP " + FArquivoZip + ": " + ATexto);
  }
  [[noreturn]] void FalharZip() const { Falhar(zip_strerror(FZip)); }

  std::vector<std::string> CriarCompactacao(std::vector<uint64_t>* ATamanhos);
  void Compactar();
  void AdicionarAoZip(const TEntradaZip& AEntrada, size_t AIndiceArquivo);
  void GravarNovo();
  void GravarEntrada(TGravadorZip& AGravador, const TEntradaZip& AEntrada, size_t AIndiceArquivo);
  uint64_t GravarArmazenado(TGravadorZip& AGravador, TCabecalhoZip& ACabecalho, uint64_t ATamanho,
                            TCifraAesZip* ACifraAes, const TLeitor& ALer);
  void GravarArquivoArmazenado(TGravadorZip& AGravador, TCabecalhoZip ACabecalho,
                               const TEntradaZip& AEntrada, const TDeflateResultado& AResultado);
  zip_source_t* CriarFonte(const TEntradaZip& AEntrada, size_t AIndiceArquivo);
};

TEscritorZip::TEscritorZip(const std::string& AArquivoZip, const TSenhaZip& ASenha,
                           TChavesAesZip* AChaves)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->FChaves = AChaves;
  FImpl->FArquivoZip = AArquivoZip;
  FImpl->FSenha = ASenha.Bytes();
  if (!FImpl->FSenha.empty())
    FImpl->FMetodoCifra =
        ASenha.Criptografia == TCriptografiaZip::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
  if (!zip_encryption_method_supported(FImpl->FMetodoCifra, 1))
    FImpl->Falhar("criptografia não suportada por esta versão da libzip");
  std::error_code erro;
  FImpl->FNovo = !fs::exists(AArquivoZip, erro);
  int codigo = 0;
  FImpl->FZip = zip_open(AArquivoZip.c_str(), ZIP_CREATE, &codigo);
  if (!FImpl->FZip) {
    zip_error_t zerro;
    zip_error_init_with_code(&zerro, codigo);
    std::string texto = zip_error_strerror(&zerro);
    zip_error_fini(&zerro);
    FImpl->Falhar(texto);
  }
}

TEscritorZip::~TEscritorZip() {
  if (FImpl->FZip) zip_discard(FImpl->FZip);
}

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

std::vector<std::string> TEscritorZip::TImpl::CriarCompactacao(std::vector<uint64_t>* ATamanhos) {
  std::vector<std::string> caminhos;
  for (const auto& e : FEntradas) {
    if (e.Diretorio || e.Link) continue;
    caminhos.push_back(e.Caminho);
    if (ATamanhos) ATamanhos->push_back(e.Tamanho);
  }
  FCompactacao = std::make_unique<TCompactacaoDeflate>(
      TvmUtil::BuscarDiretorioTemporario(), 256ull << 20,
      FMetodoCifra == ZIP_EM_AES_256 ? FSenha : std::string(), FChaves);
  return caminhos;
}

void TEscritorZip::TImpl::Compactar() {
  std::vector<uint64_t> tamanhos;
  const std::vector<std::string> caminhos = CriarCompactacao(&tamanhos);
  FResultados = FCompactacao->Executar(caminhos, tamanhos);
}

zip_source_t* TEscritorZip::TImpl::CriarFonte(const TEntradaZip& AEntrada, size_t AIndiceArquivo) {
  if (AEntrada.Diretorio) return zip_source_buffer(FZip, nullptr, 0, 0);
  if (AEntrada.Link)
    return zip_source_buffer(FZip, AEntrada.AlvoLink.data(), AEntrada.AlvoLink.size(), 0);
  const TDeflateResultado& r = FResultados[AIndiceArquivo];
  if (!r.Erro.empty()) Falhar(r.Erro);
  if (r.TamanhoOriginal == 0) return zip_source_buffer(FZip, nullptr, 0, 0);
  if (r.Armazenar) return zip_source_file(FZip, AEntrada.Caminho.c_str(), 0, -1);
  const bool tradicional = FMetodoCifra == ZIP_EM_TRAD_PKWARE;
  FFontes.push_back(
      TFonteDeflate{FCompactacao.get(), &r, AEntrada.Modificacao, tradicional ? &FSenha : nullptr});
  return zip_source_function(FZip, LerFonteDeflate, &FFontes.back());
}

void TEscritorZip::TImpl::AdicionarAoZip(const TEntradaZip& AEntrada, size_t AIndiceArquivo) {
  zip_source_t* fonte = CriarFonte(AEntrada, AIndiceArquivo);
  if (!fonte) FalharZip();
  zip_int64_t indice =
      zip_file_add(FZip, AEntrada.Nome.c_str(), fonte, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (indice < 0) {
    zip_source_free(fonte);
    FalharZip();
  }
  auto i = static_cast<zip_uint64_t>(indice);
  const bool deflate =
      !AEntrada.Diretorio && !AEntrada.Link && !FResultados[AIndiceArquivo].Armazenar;
  const uint32_t atributos = AtributosExternos(AEntrada);
  if (zip_set_file_compression(FZip, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) < 0 ||
      zip_file_set_mtime(FZip, i, AEntrada.Modificacao, 0) < 0 ||
      zip_file_set_external_attributes(FZip, i, 0, ZIP_OPSYS_UNIX, atributos) < 0)
    FalharZip();
  // A directory entry has no data to hide. Deflated data encrypted by the
  // workers or by its source is only marked as such (no password: libzip
  // copies it as it is); libzip encrypts stored data as it copies it in.
  if (AEntrada.Diretorio || FMetodoCifra == ZIP_EM_NONE) return;
  const bool cifrado =
      deflate && (FResultados[AIndiceArquivo].Cifrado || FMetodoCifra == ZIP_EM_TRAD_PKWARE);
  if (zip_file_set_encryption(FZip, i, FMetodoCifra, cifrado ? nullptr : FSenha.c_str()) < 0)
    FalharZip();
}

// A new archive is laid down here, not by libzip: libzip recomputes a stored
// entry's CRC over the bytes it is handed, so it cannot take data encrypted
// beforehand, and encrypts the traditional scheme a byte per call into zlib,
// one entry after the other. Here every entry's data is encrypted by table
// (AES by OpenSSL) as it is written. An existing archive is still added to
// by libzip.
void TEscritorZip::TImpl::GravarNovo() {
  // Entries are written in order while the workers deflate the files after
  // them.
  std::string temporario = FArquivoZip + ".XXXXXX";
  const int fd = ::mkostemp(temporario.data(), O_CLOEXEC);
  if (fd < 0) throw ErroSistema(errno, temporario);
  TArquivoAberto arquivo{fd};
  const std::vector<std::string> caminhos = CriarCompactacao(nullptr);  // makes FCompactacao
  FCompactacao->Iniciar(caminhos);
  FBloco.resize(TAMANHO_BLOCO);
  try {
    TGravadorZip gravador(fd, FArquivoZip);
    // Two names on disk may become one in the archive (a legacy name read
    // as Windows-1252 beside its UTF-8 twin): the one added last is kept,
    // as when an entry of an existing archive is replaced.
    std::unordered_map<std::string, size_t> ultima;
    for (size_t i = 0; i < FEntradas.size(); ++i) ultima[FEntradas[i].Nome] = i;
    size_t indice = 0;
    for (size_t i = 0; i < FEntradas.size(); ++i) {
      const TEntradaZip& e = FEntradas[i];
      const size_t indiceArquivo = e.Diretorio || e.Link ? 0 : indice++;
      if (ultima[e.Nome] == i) GravarEntrada(gravador, e, indiceArquivo);
    }
    gravador.Fechar();
    arquivo.Fd = -1;
    if (::close(fd) != 0) throw ErroSistema(errno, FArquivoZip);
    plataforma::RenomearSubstituindo(temporario, FArquivoZip);
  } catch (const std::exception& e) {
    FCompactacao.reset();  // stops the workers
    std::error_code erro;
    fs::remove(temporario, erro);
    if (dynamic_cast<const EvmErro*>(&e)) throw;
    Falhar(dynamic_cast<const std::bad_alloc*>(&e) ? "memória insuficiente" : e.what());
  }
  FCompactacao.reset();
}

void TEscritorZip::TImpl::GravarEntrada(TGravadorZip& AGravador, const TEntradaZip& AEntrada,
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
    std::string alvo = AEntrada.AlvoLink;
    bool entregue = false;
    GravarArmazenado(AGravador, c, alvo.size(), nullptr,
                     [&](unsigned char* ADestino, size_t ATamanho) -> size_t {
                       if (entregue) return 0;
                       entregue = true;
                       const size_t n = std::min(ATamanho, alvo.size());
                       std::memcpy(ADestino, alvo.data(), n);
                       return n;
                     });
    return;
  }
  const TDeflateResultado& r = FCompactacao->Resultado(AIndiceArquivo);
  if (r.Alterado || (!r.Erro.empty() && Omissivel(r.CodigoErro))) {
    FOmitidos.push_back({AEntrada.Caminho, r.Alterado ? 0 : r.CodigoErro});
    FCompactacao->Descartar(AIndiceArquivo);
    return;
  }
  if (!r.Erro.empty()) Falhar(r.Erro);
  if (r.Armazenar) {
    GravarArquivoArmazenado(AGravador, c, AEntrada, r);
    FCompactacao->Descartar(AIndiceArquivo);
    return;
  }
  // The time and permissions of the version the workers read.
  c.Modificacao = r.Modificacao;
  TEntradaZip lida = AEntrada;
  lida.Modificacao = r.Modificacao;
  lida.Permissoes = r.Permissoes;
  c.AtributosExternos = AtributosExternos(lida);
  // Every deflated entry of an AES archive was encrypted by the workers:
  // one that was not must never reach the archive in the clear.
  if (FMetodoCifra == ZIP_EM_AES_256 && !r.Cifrado) Falhar(AEntrada.Caminho + ": não cifrado");
  // Deflated by the workers; AES data also encrypted there.
  c.Metodo = ZIP_CM_DEFLATE;
  c.Crc = r.Crc;
  c.TamanhoOriginal = r.TamanhoOriginal;
  c.TamanhoGravado = r.TamanhoComprimido;
  std::optional<TCifraTradicionalZip> cifra;
  std::array<unsigned char, TCifraTradicionalZip::TAMANHO_CABECALHO> cabecalho{};
  if (r.Cifrado) {
    c.Cifra = TCifraEntrada::Aes256;
  } else if (FMetodoCifra == ZIP_EM_TRAD_PKWARE) {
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

// A stored file is read once more, here, from a descriptor of its own: the
// entry's bytes, CRC, size, time and permissions all come from that one
// reading, measured before and after, never from the path opened again. A
// file written to meanwhile is taken back out of the archive and read again,
// up to TENTATIVAS_LEITURA times; then it is left out.
void TEscritorZip::TImpl::GravarArquivoArmazenado(TGravadorZip& AGravador, TCabecalhoZip c,
                                                  const TEntradaZip& AEntrada,
                                                  const TDeflateResultado& AResultado) {
  for (int leitura = 0; leitura < TENTATIVAS_LEITURA; ++leitura) {
    std::optional<plataforma::TArquivoOrigem> arquivo;
    plataforma::TEstadoArquivo antes;
    try {
      arquivo.emplace(AEntrada.Caminho);
      antes = arquivo->Estado();
    } catch (const EOSError& e) {
      if (!Omissivel(e.Codigo())) throw;
      FOmitidos.push_back({AEntrada.Caminho, e.Codigo()});
      return;
    }
    if (!antes.Regular) continue;
    TEntradaZip lida = AEntrada;
    lida.Modificacao = antes.Modificacao();
    lida.Permissoes = antes.Permissoes();
    c.Modificacao = lida.Modificacao;
    c.AtributosExternos = AtributosExternos(lida);
    c.Crc = AResultado.Crc;
    c.TamanhoOriginal = antes.Tamanho;
    // The keys the worker derived serve the first writing only: data written
    // again is encrypted afresh.
    TCifraAesZip* aes = leitura == 0 ? AResultado.CifraArmazenado.get() : nullptr;
    const uint64_t lido = GravarArmazenado(
        AGravador, c, antes.Tamanho, aes,
        [&](unsigned char* ADestino, size_t ATamanho) { return arquivo->Ler(ADestino, ATamanho); });
    if (lido == antes.Tamanho && arquivo->Estado() == antes) return;
    AGravador.DescartarEntrada();
  }
  FOmitidos.push_back({AEntrada.Caminho, 0});
}

// Stored data, handed over by ALer up to ATamanho bytes (a link's target, or
// a file); returns the bytes written. The CRC and size of what was read are
// the ones recorded. Under the traditional scheme the header is tested
// against the time, and a data descriptor follows, as libzip writes such
// entries: the CRC is known only at the end.
uint64_t TEscritorZip::TImpl::GravarArmazenado(TGravadorZip& AGravador, TCabecalhoZip& c,
                                               uint64_t ATamanho, TCifraAesZip* ACifraAes,
                                               const TLeitor& ALer) {
  std::optional<TCifraTradicionalZip> tradicional;
  std::optional<TCifraAesZip> aesProprio;
  TCifraAesZip* aes = nullptr;
  std::string inicio;
  if (FMetodoCifra == ZIP_EM_TRAD_PKWARE) {
    c.Cifra = TCifraEntrada::Tradicional;
    c.Descritor = true;
    tradicional.emplace(FSenha);
    const auto cabecalho =
        tradicional->Cabecalho(static_cast<unsigned char>(HoraDataDos(c.Modificacao).first >> 8));
    inicio.assign(cabecalho.begin(), cabecalho.end());
  } else if (FMetodoCifra == ZIP_EM_AES_256) {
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
  while (lido < ATamanho) {
    const size_t quer = static_cast<size_t>(std::min<uint64_t>(FBloco.size(), ATamanho - lido));
    const size_t n = ALer(FBloco.data(), quer);
    if (n == 0) break;  // shorter than measured
    crc = libdeflate_crc32(crc, FBloco.data(), n);
    lido += n;
    if (tradicional) tradicional->Cifrar(FBloco.data(), n);
    if (aes) aes->Cifrar(FBloco.data(), n);
    AGravador.Escrever(FBloco.data(), n);
  }
  if (aes) {
    const auto codigo = aes->Autenticacao();
    AGravador.Escrever(codigo.data(), codigo.size());
  }
  AGravador.TerminarEntrada(crc, lido, lido + acrescimo);
  return lido;
}

void TEscritorZip::Fechar() {
  TImpl& d = *FImpl;
  if (!d.FZip) return;
  if (d.FNovo) {
    d.GravarNovo();
    zip_discard(d.FZip);
    d.FZip = nullptr;
    return;
  }
  d.Compactar();
  size_t arquivo = 0;
  for (const auto& e : d.FEntradas) d.AdicionarAoZip(e, e.Diretorio || e.Link ? 0 : arquivo++);
  // libzip writes a temporary file beside the archive and renames it at the end.
  if (zip_close(d.FZip) < 0) d.FalharZip();
  d.FZip = nullptr;
  d.FResultados.clear();
  d.FFontes.clear();
  d.FCompactacao.reset();
}

const std::vector<TArquivoOmitido>& TEscritorZip::Omitidos() const { return FImpl->FOmitidos; }

}  // namespace velmarith
