// The copy manifest: its text, its reader's refusals, and the same text read
// back out of a real archive by unzip and 7-Zip.
#include <gtest/gtest.h>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Comum/ManifestoCopia.h"
#include "Plataforma/Erros.h"
#include "Zip/EscritorZip.h"

namespace velmarith {
namespace {

using testes::ExecutarProgramaSeparado;
using testes::GravarBytes;
using testes::TPastaTemporaria;

// The fields take edge values: the largest 64-bit inode, a negative ctime, and the set-uid bit in
// 04644. Only 'f' items get a size. The default copy COPIA_PROPRIA is written as "." in the text.
TItemManifesto Item(char ATipo, std::string ACaminho, std::string ACopia = COPIA_PROPRIA) {
  TItemManifesto i;
  i.Tipo = ATipo;
  i.Tamanho = ATipo == 'f' ? 1234 : 0;
  i.Modificado = 1765000000123456789;
  i.Alterado = -5;  // before the epoch: signed
  i.Inode = 18446744073709551615u;
  i.Dispositivo = 2049;
  i.Modo = ATipo == 'd' ? 0755 : 04644;
  i.Copia = std::move(ACopia);
  i.Caminho = std::move(ACaminho);
  return i;
}

TManifestoCopia Exemplo() {
  TManifestoCopia m;
  m.Tipo = TTipoExecucao::Incremental;
  m.Momento = "20261216_183000";
  m.Tarefa = "DOCS";
  m.Completa = "DOCS_20261210_183000.zip";
  m.Anterior = "DOCS_20261215_183000.zip";
  m.Itens = {Item('d', "docs"), Item('f', "docs/a.txt", "DOCS_20261210_183000.zip"),
             Item('l', "docs/elo")};
  return m;
}

// Name, holder, type and mode are compared directly. Size, both times, inode and device are
// compared through ItemMudou, which ignores Copia.
void ExpectIguais(const TManifestoCopia& A, const TManifestoCopia& B) {
  EXPECT_EQ(A.Tipo, B.Tipo);
  EXPECT_EQ(A.Momento, B.Momento);
  EXPECT_EQ(A.Tarefa, B.Tarefa);
  EXPECT_EQ(A.Completa, B.Completa);
  EXPECT_EQ(A.Anterior, B.Anterior);
  ASSERT_EQ(A.Itens.size(), B.Itens.size());
  for (size_t i = 0; i < A.Itens.size(); ++i) {
    const auto &x = A.Itens[i], &y = B.Itens[i];
    EXPECT_EQ(x.Caminho, y.Caminho);
    EXPECT_EQ(x.Copia, y.Copia) << x.Caminho;
    EXPECT_EQ(x.Tipo, y.Tipo) << x.Caminho;
    EXPECT_EQ(x.Modo, y.Modo) << x.Caminho;
    EXPECT_FALSE(ItemMudou(x, y)) << x.Caminho;
  }
}

// The text has a version line, five tab-separated header fields and a blank line, then one line
// per item with nine fields: type, size, mtime, ctime, inode, device, octal mode without a leading
// zero (0755 becomes "755"), copy, path.
const char* const TEXTO_EXEMPLO =
    "velmarith-manifesto 1\n"
    "tipo\tIncremental\n"
    "momento\t20261216_183000\n"
    "tarefa\tDOCS\n"
    "completa\tDOCS_20261210_183000.zip\n"
    "anterior\tDOCS_20261215_183000.zip\n"
    "\n"
    "d\t0\t1765000000123456789\t-5\t18446744073709551615\t2049\t755\t.\tdocs\n"
    "f\t1234\t1765000000123456789\t-5\t18446744073709551615\t2049\t4644\t"
    "DOCS_20261210_183000.zip\tdocs/a.txt\n"
    "l\t0\t1765000000123456789\t-5\t18446744073709551615\t2049\t4644\t.\tdocs/elo\n";

TEST(ManifestoCopia, TextoConhecidoEscritoELido) {
  EXPECT_EQ(EscreverManifesto(Exemplo()), TEXTO_EXEMPLO);
  ExpectIguais(LerManifesto(TEXTO_EXEMPLO), Exemplo());
}

// A default manifest is Completa. Its empty "anterior" field is still written, and the text still
// ends with the blank line.
TEST(ManifestoCopia, CompletaSemItensIdaEVolta) {
  TManifestoCopia m;
  m.Momento = "20260101_000000";
  m.Tarefa = "T";
  m.Completa = "T_20260101_000000.zip";
  const std::string texto = EscreverManifesto(m);
  EXPECT_EQ(texto,
            "velmarith-manifesto 1\ntipo\tCompleta\nmomento\t20260101_000000\ntarefa\tT\n"
            "completa\tT_20260101_000000.zip\nanterior\t\n\n");
  ExpectIguais(LerManifesto(texto), m);
}

// Names as a file system may hold them: every byte but "/" and NUL. Each
// must come back the same, and the text must stay one line per item.
TEST(ManifestoCopia, NomesHostisIdaEVolta) {
  const std::string nomes[] = {
      "a\tb",
      "linha\nnova",
      "retorno\rcarro",
      "barra\\invertida",
      "\\t literal",
      "fim\\",
      "com  espaços ",
      "ação/ç/日本語",
      " ",
      "\\\\n\t\n\r",
      "-1",
      "..a/b..",
      ".oculto/.x",
      "\xff\xfe",
      "a\\nb",
  };
  TManifestoCopia m = Exemplo();
  // Header values carry a backslash, a tab and a newline, so the header fields are escaped too,
  // not only the paths.
  m.Tarefa = "T\\A\tB";
  m.Completa = "T\\A\tB_1.zip";
  m.Anterior = "T\\A\nB_2.zip";
  m.Itens.clear();
  for (const auto& n : nomes)
    m.Itens.push_back(Item('f', "pasta/" + n, "cópia\\" + n.substr(0, 1)));
  const std::string texto = EscreverManifesto(m);
  size_t linhas = 0;
  for (char c : texto) linhas += c == '\n';
  // Seven lines are the version line, the five fields and the blank line. Each item then adds
  // exactly one line, so the newlines inside names must be escaped.
  EXPECT_EQ(linhas, 7 + std::size(nomes));
  EXPECT_EQ(texto.find('\r'), std::string::npos);
  ExpectIguais(LerManifesto(texto), m);
}

TEST(ManifestoCopia, TextosRecusados) {
  const std::string cab = "velmarith-manifesto 1\n";
  const std::string campos =
      "tipo\tIncremental\nmomento\t20261216_183000\ntarefa\tT\ncompleta\tT_1.zip\n"
      "anterior\tT_2.zip\n\n";
  // This is an item line with its eight fields before the path, so each case adds only the path.
  const std::string item = "f\t1\t2\t3\t4\t5\t644\t.\t";
  struct Caso {
    const char* nome;
    std::string texto;
    const char* motivo;  // part of the message: the rule that refused it
  };
  // The offsets cut whole lines: substr(17) drops "tipo\tIncremental\n", substr(41) also drops the
  // 24-byte momento line, and the gap from 41 to 50 is the 9-byte "tarefa\tT\n".
  const Caso casos[] = {
      {"vazio", "", "sem fim de linha"},
      {"versão desconhecida", "velmarith-manifesto 2\n" + campos, "versão desconhecidos"},
      {"cabeçalho desconhecido", "manifesto 1\n" + campos, "versão desconhecidos"},
      {"sem fim de linha", cab + campos + item + "a", "sem fim de linha"},
      {"sem linha vazia", cab + campos.substr(0, campos.size() - 1), "falta a linha vazia"},
      {"campo faltando",
       cab + "tipo\tCompleta\nmomento\t20261216_183000\ntarefa\tT\n"
             "completa\tT_1.zip\n\n",
       "falta o campo \"anterior"},
      {"campo repetido", cab + "tarefa\tU\n" + campos, "campo repetido"},
      {"campo desconhecido", cab + "versao\t3\n" + campos, "campo desconhecido"},
      {"campo sem TAB", cab + "tarefa\n" + campos, "campo sem valor"},
      {"tipo de execução desconhecido", cab + "tipo\tcompleta\n" + campos.substr(17),
       "tipo de execução"},
      {"momento fora da forma",
       cab + "tipo\tIncremental\nmomento\t2026-12-16\n" + campos.substr(41), "momento inválido"},
      {"completa com anterior",
       cab + "tipo\tCompleta\nmomento\t20261216_183000\ntarefa\tT\ncompleta\tT_1.zip\n"
             "anterior\tT_2.zip\n\n",
       "completa com anterior"},
      {"incremental sem anterior",
       cab + "tipo\tIncremental\nmomento\t20261216_183000\ntarefa\tT\ncompleta\tT_1.zip\n"
             "anterior\t\n\n",
       "em anterior"},
      {"completa com barra",
       cab + "tipo\tIncremental\nmomento\t20261216_183000\ntarefa\tT\ncompleta\t../T_1.zip\n"
             "anterior\tT_2.zip\n\n",
       "em completa"},
      {"anterior ..",
       cab + "tipo\tDiferencial\nmomento\t20261216_183000\ntarefa\tT\ncompleta\tT_1.zip\n"
             "anterior\t..\n\n",
       "em anterior"},
      {"escape desconhecido no cabeçalho",
       cab + "tarefa\tT\\x\n" + campos.substr(0, 41) + campos.substr(50), "escape desconhecido"},
      {"poucos campos", cab + campos + "f\t1\t2\t3\t4\t5\t644\ta\n", "8 campos"},
      {"campos demais", cab + campos + item + "a\tb\n", "10 campos"},
      {"linha vazia entre itens", cab + campos + item + "a\n\n" + item + "b\n", "1 campos"},
      {"tipo de item desconhecido", cab + campos + "p\t1\t2\t3\t4\t5\t644\t.\ta\n", "tipo de item"},
      {"tamanho com sinal", cab + campos + "f\t+1\t2\t3\t4\t5\t644\t.\ta\n", "em tamanho"},
      {"tamanho negativo", cab + campos + "f\t-1\t2\t3\t4\t5\t644\t.\ta\n", "em tamanho"},
      {"número com sobra", cab + campos + "f\t1x\t2\t3\t4\t5\t644\t.\ta\n", "em tamanho"},
      {"número vazio", cab + campos + "f\t1\t\t3\t4\t5\t644\t.\ta\n", "em mtime"},
      {"número acima de 64 bits", cab + campos + "f\t18446744073709551616\t2\t3\t4\t5\t644\t.\ta\n",
       "em tamanho"},
      {"modo não octal", cab + campos + "f\t1\t2\t3\t4\t5\t648\t.\ta\n", "em modo"},
      {"modo acima de 07777", cab + campos + "f\t1\t2\t3\t4\t5\t10644\t.\ta\n", "modo inválido"},
      {"caminho vazio", cab + campos + item + "\n", "caminho inválido"},
      {"caminho absoluto", cab + campos + item + "/etc/passwd\n", "caminho inválido"},
      {"caminho com ..", cab + campos + item + "a/../../etc/passwd\n", "caminho inválido"},
      {"caminho só ..", cab + campos + item + "..\n", "caminho inválido"},
      {"caminho com .", cab + campos + item + "a/./b\n", "caminho inválido"},
      {"caminho com componente vazio", cab + campos + item + "a//b\n", "caminho inválido"},
      {"caminho terminado em /", cab + campos + item + "a/\n", "caminho inválido"},
      {"caminho com NUL", cab + campos + item + std::string("..\0x/y", 6) + "\n",
       "controle fora de escape"},
      {"caminho com CR cru", cab + campos + item + "a\rb\n", "controle fora de escape"},
      {"caminho com escape desconhecido", cab + campos + item + "a\\0\n", "escape desconhecido"},
      {"caminho com barra final solta", cab + campos + item + "a\\\n", "no fim do texto"},
      {"caminho repetido", cab + campos + item + "a\n" + item + "a\n", "caminho repetido"},
      {"caminho repetido por escape", cab + campos + item + "a\\tb\n" + item + "a\\tb\n",
       "caminho repetido"},
      {"copia vazia", cab + campos + "f\t1\t2\t3\t4\t5\t644\t\ta\n", "em copia"},
      {"copia ..", cab + campos + "f\t1\t2\t3\t4\t5\t644\t..\ta\n", "em copia"},
      {"copia com barra", cab + campos + "f\t1\t2\t3\t4\t5\t644\t../x.zip\ta\n", "em copia"},
      {"copia com NUL", cab + campos + "f\t1\t2\t3\t4\t5\t644\t" + std::string("x\0", 2) + "\ta\n",
       "controle fora de escape"},
  };
  // Each text must raise EvmErro with the rule in its message. Any other exception leaves the loop
  // and fails the test.
  for (const auto& caso : casos) {
    try {
      LerManifesto(caso.texto);
      ADD_FAILURE() << "aceito: " << caso.nome;
    } catch (const EvmErro& e) {
      EXPECT_NE(std::string(e.what()).find(caso.motivo), std::string::npos)
          << caso.nome << ": " << e.what();
    }
  }
}

TEST(ManifestoCopia, MensagemNomeiaALinha) {
  const std::string texto = std::string(TEXTO_EXEMPLO) + "f\t1\t2\t3\t4\t5\t644\t.\t../fora\n";
  try {
    LerManifesto(texto);
    FAIL();
  } catch (const EvmErro& e) {
    EXPECT_NE(std::string(e.what()).find("linha 11:"), std::string::npos) << e.what();
  }
}

TEST(ManifestoCopia, ItemMudouPorCadaCampoDoEstado) {
  const TItemManifesto base = Item('f', "a");
  struct Caso {
    const char* nome;
    void (*muda)(TItemManifesto&);
    bool mudou;
  };
  // A change of one nanosecond in either time counts as a change.
  const Caso casos[] = {
      {"igual", [](TItemManifesto&) {}, false},
      {"tipo", [](TItemManifesto& i) { i.Tipo = 'l'; }, true},
      {"tamanho", [](TItemManifesto& i) { i.Tamanho++; }, true},
      {"mtime por 1 ns", [](TItemManifesto& i) { i.Modificado++; }, true},
      {"ctime por 1 ns", [](TItemManifesto& i) { i.Alterado++; }, true},
      {"inode", [](TItemManifesto& i) { i.Inode--; }, true},
      {"dispositivo", [](TItemManifesto& i) { i.Dispositivo++; }, true},
      // The holder and the name are not the file's status.
      {"copia", [](TItemManifesto& i) { i.Copia = "X.zip"; }, false},
  };
  for (const auto& caso : casos) {
    TItemManifesto agora = base;
    caso.muda(agora);
    EXPECT_EQ(ItemMudou(base, agora), caso.mudou) << caso.nome;
  }
}

// Independent readers: the text written into a real archive, as the job
// writes it, comes back byte for byte from unzip and from 7-Zip (with
// the archive encrypted), and reads as the same manifest.
TEST(ManifestoCopia, LidoDeArquivoRealPorUnzipE7Zip) {
  TPastaTemporaria pasta;
  TManifestoCopia m = Exemplo();
  // The added name mixes non-ASCII text, a tab, a newline and a trailing backslash, so the escaped
  // text must survive both archivers unchanged.
  m.Itens.push_back(Item('f', "nomes/ação\tcom\nTAB e LF\\"));
  const std::string texto = EscreverManifesto(m);
  GravarBytes(pasta / "manifesto", texto);
  struct Caso {
    std::string senha;
    std::vector<std::string> leitor;
  };
  // Each reader writes the stored entry to standard output. For 7-Zip the password is given with
  // -p, matching the one the archive is written with.
  const Caso casos[] = {
      {"", {"unzip", "-p", pasta / "c.zip", NOME_MANIFESTO}},
      {"s3nh@", {"7zz", "e", "-so", "-ps3nh@", pasta / "c.zip", NOME_MANIFESTO}},
  };
  for (const auto& caso : casos) {
    std::remove((pasta / "c.zip").c_str());
    TEscritorZip zip(pasta / "c.zip", TSenhaZip{caso.senha, TCriptografiaZip::Aes256});
    zip.AdicionarArquivo(pasta / "manifesto", NOME_MANIFESTO);
    zip.Fechar();
    auto r = ExecutarProgramaSeparado(caso.leitor);
    ASSERT_EQ(r.Codigo, 0) << caso.leitor[0] << ": " << r.Erro;
    // The bytes must match exactly and must also parse back to the same manifest.
    EXPECT_EQ(r.Saida, texto) << caso.leitor[0];
    ExpectIguais(LerManifesto(r.Saida), m);
  }
}

}  // namespace
}  // namespace velmarith
