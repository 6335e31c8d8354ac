// Scrambling of stored passwords: a byte shift by K over the Windows-1252
// form of the text.
#include "Comum/untUtil.h"

#include <atomic>
#include <charconv>

#include "Comum/ConfiguracaoInstalacao.h"
#include "Comum/IniConteudo.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

// K = 117 keeps every printable ASCII character and every accented Latin
// letter away from the bytes an INI value cannot hold (NUL, CR, LF, blanks
// and quotes), so such passwords always come back from the file unchanged.
constexpr const char* CHAVE_PADRAO = "117";
constexpr int DESLOCAMENTO_RESERVA = 117;

int DeslocamentoDaChave(const std::string& AChave) {
  int valor = 0;
  const auto [fim, erro] = std::from_chars(AChave.data(), AChave.data() + AChave.size(), valor);
  if (erro == std::errc() && fim == AChave.data() + AChave.size() && valor >= 1 && valor <= 255) {
    return valor;
  }
  return DESLOCAMENTO_RESERVA;
}

std::string Deslocar(const std::string& Value, int ADeslocamento) {
  if (Value.empty()) return {};
  std::string bytes = Utf8ParaWindows1252(Value);
  for (char& b : bytes) {
    b = static_cast<char>((static_cast<unsigned char>(b) + ADeslocamento) & 0xFF);
  }
  return Windows1252ParaUtf8(bytes);
}

}  // namespace

int TvmUtil::ChaveEmbaralhamento() {
  // The key is a constant of the installation: read once per process, not
  // once per password (the scheduler decodes one per due task). A failure is
  // not kept: once the file is made readable, the next call reads it.
  static std::atomic<int> lido{0};
  if (const int deslocamento = lido.load()) return deslocamento;
  const std::string caminho = ArquivoInstalacao("instalacao.ini");
  try {
    const TIniFile instalacao(caminho);
    const int deslocamento =
        DeslocamentoDaChave(instalacao.ReadString("SEGURANCA", "chave", CHAVE_PADRAO));
    lido = deslocamento;
    return deslocamento;
  } catch (const EOSError& erro) {
    throw EvmErro("Não foi possível ler o arquivo de instalação " + caminho + ": " +
                  TextoErroSistema(erro.Codigo()));
  }
}

std::string TvmUtil::EncodeString(const std::string& Value) {
  if (Value.empty()) return {};  // an empty password needs no key
  return Deslocar(Value, ChaveEmbaralhamento());
}

std::string TvmUtil::DecodeString(const std::string& Value) {
  if (Value.empty()) return {};
  return Deslocar(Value, 256 - ChaveEmbaralhamento());
}

bool TvmUtil::SenhaArmazenavel(const std::string& Value) {
  if (!RepresentavelEmWindows1252(Value)) return false;
  const std::string gravado = Utf8ParaWindows1252(EncodeString(Value));
  if (gravado.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  // What a reader gets back must be the whole scrambled text.
  return TIniConteudo::LimparValor(gravado).size() == gravado.size();
}

void TvmUtil::ValidarSenhaArmazenavel(const std::string& Value) {
  if (!SenhaArmazenavel(Value)) {
    throw EvmErro(
        "A senha contém caracteres que não podem ser gravados com segurança. "
        "Use letras (acentuadas ou não), números e sinais comuns do teclado");
  }
}

}  // namespace velmarith
