#include "Zip/EscritorZip.h"

#include <libdeflate.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Comum/Cancelamento.h"
#include "Comum/Segredo.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"
#include "Zip/CompactacaoDeflate.h"
#include "Zip/EntradaDisco.h"
#include "Zip/EntradaGerada.h"
#include "Zip/GravadorZip.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace fs = std::filesystem;
using zip::AtributosExternos;
using zip::LerEntrada;
using zip::LerLink;
using zip::Omissivel;
using zip::TEntradaDisco;

namespace {

constexpr uint16_t METODO_DEFLATE = 8;

// What a new archive's data moves through on its way to the disk.
constexpr size_t TAMANHO_BLOCO = 1 << 20;

// Deflated data held in memory ahead of the writer, all files together; the
// rest waits in the overflow file, so that a large file deflated while the
// writer waits for it costs no memory of its size.
constexpr uint64_t ORCAMENTO_MEMORIA = 16 << 20;

// A file descriptor closed on every path.
struct TArquivoAberto {
  int Fd;
  ~TArquivoAberto() {
    if (Fd < 0) return;
    try {
      plataforma::FecharDescritor(Fd, std::string());
    } catch (const std::exception&) {
      // nothing was written through it that a failure could lose
    }
  }
};

}  // namespace

struct TEscritorZip::TImpl {
  std::string FArquivoZip;
  std::string FSenha;  // the bytes the scheme is keyed with
  TChavesAesZip* FChaves = nullptr;
  const TCancelamento* FCancelamento = nullptr;
  bool FAes = false;  // AES-256; else traditional when FSenha is not empty
  bool FFechado = false;
  std::unique_ptr<TLeitorZip> FExistente;  // the archive already at the path, if any
  std::vector<TEntradaDisco> FEntradas;
  std::unique_ptr<TCompactacaoDeflate> FCompactacao;
  std::vector<unsigned char>
      FBloco;  // what GravarNovo moves from the workers or a file to the disk
  std::vector<TArquivoOmitido> FOmitidos;
  TProgressoZip FProgresso;

  using TLeitor = std::function<size_t(unsigned char* ADestino, size_t ATamanho)>;

  ~TImpl() { ApagarSegredo(FSenha); }

  [[noreturn]] void Falhar(const std::string& ATexto) const {
    throw EvmErro("ZIP " + FArquivoZip + ": " + ATexto);
  }
  bool Tradicional() const { return !FSenha.empty() && !FAes; }

  std::vector<std::string> CriarCompactacao();
  void CopiarExistentes(TGravadorZip& AGravador,
                        const std::unordered_map<std::string, size_t>& ANovas);
  void GravarNovo();
  void GravarEntrada(TGravadorZip& AGravador, const TEntradaDisco& AEntrada, size_t AIndiceArquivo);
  uint64_t GravarArmazenado(TGravadorZip& AGravador, TCabecalhoZip& ACabecalho, uint64_t ATamanho,
                            TCifraAesZip* ACifraAes, const TLeitor& ALer);
  void GravarArquivoArmazenado(TGravadorZip& AGravador, TCabecalhoZip ACabecalho,
                               const TEntradaDisco& AEntrada, const TDeflateResultado& AResultado);
};

TEscritorZip::TEscritorZip(const std::string& AArquivoZip, const TSenhaZip& ASenha,
                           TChavesAesZip* AChaves)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->FChaves = AChaves;
  FImpl->FArquivoZip = AArquivoZip;
  FImpl->FSenha = ASenha.Senha;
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

void TEscritorZip::AdicionarGerado(const std::string& ANomeEntrada,
                                   std::function<std::string()> AGerar) {
  TEntradaDisco e{{}, ANomeEntrada, false};
  e.Modificacao = std::time(nullptr);
  e.Permissoes = 0600;
  e.Gerar = std::move(AGerar);
  FImpl->FEntradas.push_back(std::move(e));
}

std::vector<std::string> TEscritorZip::TImpl::CriarCompactacao() {
  std::vector<std::string> caminhos;
  for (const auto& e : FEntradas)
    if (!e.Diretorio && !e.Link && !e.Gerar) caminhos.push_back(e.Caminho);
  FCompactacao =
      std::make_unique<TCompactacaoDeflate>(TvmUtil::BuscarDiretorioTemporario(), ORCAMENTO_MEMORIA,
                                            FAes ? FSenha : std::string(), FChaves);
  if (FProgresso) FCompactacao->AoLer = [this](uint64_t ABytes) { FProgresso(0, ABytes); };
  FCompactacao->DefinirCancelamento(FCancelamento);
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
  const int fd = plataforma::CriarArquivoUnico(temporario);
  TArquivoAberto arquivo{fd};
  const std::vector<std::string> caminhos = CriarCompactacao();  // makes FCompactacao
  FCompactacao->Iniciar(caminhos);
  FBloco.resize(TAMANHO_BLOCO);
  try {
    TGravadorZip gravador(fd, FArquivoZip);
    // Two names on disk may become one in the archive (a legacy name read
    // as Windows-1252 beside its UTF-8 twin): the one added last is kept.
    std::unordered_map<std::string, size_t> ultima;
    for (size_t i = 0; i < FEntradas.size(); ++i) ultima[FEntradas[i].Nome] = i;
    if (FExistente) CopiarExistentes(gravador, ultima);
    size_t indice = 0;
    for (size_t i = 0; i < FEntradas.size(); ++i) {
      const TEntradaDisco& e = FEntradas[i];
      VerificarCancelamento(FCancelamento);
      if (e.Gerar) {
        TCabecalhoZip c{.Nome = e.Nome, .Modificacao = e.Modificacao};
        c.AtributosExternos = AtributosExternos(e);
        if (ultima[e.Nome] == i) GravarEntradaGerada(gravador, c, e.Gerar(), FSenha, FAes, FChaves);
        continue;
      }
      const size_t indiceArquivo = e.Diretorio || e.Link ? 0 : indice++;
      if (ultima[e.Nome] == i) GravarEntrada(gravador, e, indiceArquivo);
      if (FProgresso && !e.Diretorio && !e.Link) FProgresso(1, 0);
    }
    gravador.Fechar();
    arquivo.Fd = -1;
    plataforma::FecharDescritor(fd, FArquivoZip);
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
    c.HoraExata = e.HoraExata;
    c.DosGravado = true;
    c.HoraDos = e.HoraDos;
    c.DataDos = e.DataDos;
    c.TemDono = e.TemDono;
    c.Uid = e.Uid;
    c.Gid = e.Gid;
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
  c.TemDono = true;
  c.Uid = AEntrada.Uid;
  c.Gid = AEntrada.Gid;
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
  c.Uid = r.Uid;
  c.Gid = r.Gid;
  TEntradaDisco lida = AEntrada;
  lida.Modificacao = r.Modificacao;
  lida.Permissoes = r.Permissoes;
  c.AtributosExternos = AtributosExternos(lida);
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
    VerificarCancelamento(FCancelamento);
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
                                                  const TEntradaDisco& AEntrada,
                                                  const TDeflateResultado& AResultado) {
  for (int leitura = 0; leitura < TENTATIVAS_LEITURA; ++leitura) {
    std::optional<plataforma::TArquivoLeitura> arquivo;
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
    TEntradaDisco lida = AEntrada;
    lida.Modificacao = antes.Modificacao();
    lida.Permissoes = antes.Permissoes();
    c.Modificacao = lida.Modificacao;
    c.Uid = antes.Dono;
    c.Gid = antes.Grupo;
    c.AtributosExternos = AtributosExternos(lida);
    c.Crc = AResultado.Crc;
    c.TamanhoOriginal = antes.Tamanho;
    // The keys the worker derived serve the first writing only: data written
    // again is encrypted afresh.
    TCifraAesZip* aes = leitura == 0 ? AResultado.CifraArmazenado.get() : nullptr;
    const uint64_t lido = GravarArmazenado(
        AGravador, c, antes.Tamanho, aes,
        [&](unsigned char* ADestino, size_t ATamanho) { return arquivo->Ler(ADestino, ATamanho); });
    if (lido == antes.Tamanho && arquivo->Inalterado(antes)) return;
    AGravador.DescartarEntrada();
  }
  FOmitidos.push_back({AEntrada.Caminho, 0});
}

// Stored data, handed over by ALer up to ATamanho bytes (a link's target, or
// a file); returns the bytes written. The CRC and size of what was read are
// the ones recorded. Under the traditional scheme the header is tested
// against the entry's time, and a data descriptor follows: the CRC is known
// only at the end.
uint64_t TEscritorZip::TImpl::GravarArmazenado(TGravadorZip& AGravador, TCabecalhoZip& c,
                                               uint64_t ATamanho, TCifraAesZip* ACifraAes,
                                               const TLeitor& ALer) {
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
  while (lido < ATamanho) {
    VerificarCancelamento(FCancelamento);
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
  if (FImpl->FFechado) return;
  FImpl->FFechado = true;
  FImpl->GravarNovo();
}

const std::vector<TArquivoOmitido>& TEscritorZip::Omitidos() const { return FImpl->FOmitidos; }

void TEscritorZip::DefinirProgresso(TProgressoZip AProgresso) {
  FImpl->FProgresso = std::move(AProgresso);
}

void TEscritorZip::DefinirCancelamento(const TCancelamento* ACancelamento) {
  FImpl->FCancelamento = ACancelamento;
}

}  // namespace velmarith
