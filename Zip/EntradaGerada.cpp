#include "Zip/EntradaGerada.h"

#include <libdeflate.h>

#include <memory>
#include <vector>

#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"

namespace velmarith {

namespace {

constexpr uint16_t METODO_DEFLATE = 8;
constexpr int NIVEL_GERADO = 9;  // a text of a few megabytes at most

// The entry's data as stored before encryption: deflated, or the bytes
// themselves when deflating would not shrink them.
std::vector<unsigned char> Compactar(const std::string& ADados, uint16_t& AMetodo) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(NIVEL_GERADO), &libdeflate_free_compressor);
  if (!compressor) throw std::bad_alloc();
  std::vector<unsigned char> saida(
      libdeflate_deflate_compress_bound(compressor.get(), ADados.size()));
  const size_t n = libdeflate_deflate_compress(compressor.get(), ADados.data(), ADados.size(),
                                               saida.data(), saida.size());
  if (n > 0 && n < ADados.size()) {
    saida.resize(n);
    AMetodo = METODO_DEFLATE;
    return saida;
  }
  AMetodo = 0;
  return {ADados.begin(), ADados.end()};
}

}  // namespace

void GravarEntradaGerada(TGravadorZip& AGravador, TCabecalhoZip c, const std::string& ADados,
                         const std::string& ASenha, bool AAes, TChavesAesZip* AChaves) {
  std::vector<unsigned char> dados = Compactar(ADados, c.Metodo);
  c.Crc = libdeflate_crc32(0, ADados.data(), ADados.size());
  c.TamanhoOriginal = ADados.size();
  c.Descritor = false;
  std::vector<unsigned char> inicio, fim;
  if (!ASenha.empty() && AAes) {
    c.Cifra = TCifraEntrada::Aes256;
    TCifraAesZip aes(ASenha, AChaves);
    inicio.assign(aes.Cabecalho().begin(), aes.Cabecalho().end());
    aes.Cifrar(dados.data(), dados.size());
    const auto codigo = aes.Autenticacao();
    fim.assign(codigo.begin(), codigo.end());
  } else if (!ASenha.empty()) {
    // The CRC is known before the data: the header's check byte is its high
    // byte, and no data descriptor is needed.
    c.Cifra = TCifraEntrada::Tradicional;
    TCifraTradicionalZip cifra(ASenha);
    const auto cabecalho = cifra.Cabecalho(static_cast<unsigned char>(c.Crc >> 24));
    inicio.assign(cabecalho.begin(), cabecalho.end());
    cifra.Cifrar(dados.data(), dados.size());
  }
  c.TamanhoGravado = inicio.size() + dados.size() + fim.size();
  AGravador.IniciarEntrada(c);
  AGravador.Escrever(inicio.data(), inicio.size());
  AGravador.Escrever(dados.data(), dados.size());
  AGravador.Escrever(fim.data(), fim.size());
  AGravador.TerminarEntrada(c.Crc, c.TamanhoOriginal, c.TamanhoGravado);
}

}  // namespace velmarith
