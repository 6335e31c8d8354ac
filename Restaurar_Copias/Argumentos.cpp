/*
 * Turns the words after the program name into a TArgumentosRestauracao and holds the usage text.
 * LerArgumentos takes the operation from the first word and the source from the second. It then
 * seeds both passwords from the environment values it is handed, walks the remaining options, and
 * finally lets ConferirCombinacao refuse combinations the operation cannot use. PedeAjuda is
 * tested first, since LerArgumentos would refuse the help words as unknown options.
 */
#include "Argumentos.h"

#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Restauracao/PontosRestauracao.h"

namespace velmarith {

// The exit codes listed here are the values main returns.
const char* const USO_RESTAURACAO =
    "Uso:\n"
    "  Restaurar_Copias banco ARQUIVO.sql|ARQUIVO.zip [--destino=BANCO] [--substituir]\n"
    "                   [--servidor=HOST] [--porta=N] [--usuario=NOME]\n"
    "                   [--senha-banco-arquivo=ARQ] [--senha-zip-arquivo=ARQ]\n"
    "  Restaurar_Copias pasta ARQUIVO.zip|PASTA_DA_COPIA --destino=PASTA [--substituir]\n"
    "                   [--senha-zip-arquivo=ARQ]\n"
    "  Restaurar_Copias pasta PASTA_DAS_COPIAS --tarefa=NOME [--momento=MOMENTO]\n"
    "                   --destino=PASTA [--substituir] [--senha-zip-arquivo=ARQ]\n"
    "  Restaurar_Copias pontos PASTA_DAS_COPIAS --tarefa=NOME [--senha-zip-arquivo=ARQ]\n"
    "  Restaurar_Copias verificar ARQUIVO.zip|PASTA_DA_COPIA [--senha-zip-arquivo=ARQ]\n"
    "  Restaurar_Copias verificar PASTA_DAS_COPIAS --tarefa=NOME [--momento=MOMENTO]\n"
    "                   [--senha-zip-arquivo=ARQ]\n"
    "  Restaurar_Copias --help           mostra este texto (também -h e /?)\n"
    "\n"
    "Operações:\n"
    "  banco   restaura um dump (.sql, ou um .zip de backup de banco) num banco de dados\n"
    "  pasta   restaura um arquivo ZIP ou a pasta de uma cópia numa pasta; a cópia de\n"
    "          uma tarefa incremental ou diferencial volta como a árvore estava no seu\n"
    "          momento, tirando cada item da cópia que o guarda\n"
    "  pontos  lista os pontos de restauração de uma tarefa: data e hora, tipo, cópia\n"
    "  verificar  confere se todas as cópias de que um ponto precisa estão na pasta\n"
    "          e se cada arquivo delas é lido de volta (CRC e tamanho)\n"
    "\n"
    "Opções e padrões:\n"
    "  --destino=BANCO|PASTA     banco: padrão um banco novo, <original>_restaurado (ou\n"
    "                            _restaurado_2, ...); pasta: obrigatório\n"
    "  --tarefa=NOME             a tarefa cujas cópias estão em PASTA_DAS_COPIAS\n"
    "  --momento=MOMENTO         AAAA-MM-DD[ HH:MM[:SS]]: o ponto mais novo nesse momento\n"
    "                            ou antes (uma data só vale até 23:59:59 dela); padrão:\n"
    "                            o ponto mais novo\n"
    "  --substituir              restaura sobre um banco ou uma pasta que já existe\n"
    "                            (padrão: recusa)\n"
    "  --servidor=HOST           padrão 127.0.0.1\n"
    "  --porta=N                 padrão 3306\n"
    "  --usuario=NOME            padrão root\n"
    "  --senha-banco-arquivo=ARQ a senha do banco na primeira linha de ARQ (padrão: a\n"
    "                            variável VELMARITH_SENHA_BANCO, senão nenhuma)\n"
    "  --senha-zip-arquivo=ARQ   a senha do ZIP na primeira linha de ARQ (padrão: a\n"
    "                            variável VELMARITH_SENHA_ZIP, senão nenhuma)\n"
    "Senhas nunca vão na linha de comando (outros usuários a veem).\n"
    "\n"
    "Códigos de saída:\n"
    "  0  restaurado, listado ou verificado sem falhas\n"
    "  1  falhou (o relatório diz o que ficou)\n"
    "  2  linha de comando não entendida\n"
    "  3  cancelado (Ctrl-C ou SIGTERM); nada fica pela metade sob o nome final\n"
    "  4  verificar: o ponto não pode ser restaurado (as falhas vão na saída de erro)\n";

// Scans every word, not just the first, so a help word placed after an operation or among options
// still wins; besides the three the header names, it also accepts -? and --ajuda.
bool PedeAjuda(const std::vector<std::string>& AArgumentos) {
  for (const auto& a : AArgumentos)
    if (a == "--help" || a == "-h" || a == "/?" || a == "-?" || a == "--ajuda") return true;
  return false;
}

namespace {

// Keeps the text before the first CR or LF, so a file holding abc, CR, LF, xyz gives abc. A file
// with no line break gives all of its text, and an empty file gives an empty password rather than
// an error.
std::string SenhaDoArquivo(const std::string& AArquivo) {
  std::string texto;
  if (!plataforma::LerArquivo(AArquivo, texto))
    throw EvmErro("Arquivo de senha não encontrado: " + AArquivo);
  size_t fim = texto.find_first_of("\r\n");
  return fim == std::string::npos ? texto : texto.substr(0, fim);
}

// Options that the operation does not take, or that it needs.
void ConferirCombinacao(const TArgumentosRestauracao& A) {
  // Pasta always needs a folder; the next check covers only Pontos and Verificar, which restore
  // nothing, while Banco may leave Destino empty to get a new name.
  const bool pasta = A.Operacao == TOperacaoRestauracao::Pasta;
  if (pasta && A.Destino.empty()) throw EvmErro("Informe a pasta de destino (--destino=PASTA)");
  if (!pasta && !A.Banco && (!A.Destino.empty() || A.Substituir))
    throw EvmErro("--destino e --substituir servem só para restaurar");
  if (A.Operacao == TOperacaoRestauracao::Pontos && A.Tarefa.empty())
    throw EvmErro("Informe a tarefa (--tarefa=NOME)");
  // Momento picks among a task's points, so it needs --tarefa, and Pontos refuses it even with a
  // task.
  if (A.Tarefa.empty() && !A.Momento.empty())
    throw EvmErro("--momento escolhe entre as cópias de uma tarefa: informe --tarefa=NOME");
  if (A.Operacao == TOperacaoRestauracao::Pontos && !A.Momento.empty())
    throw EvmErro("pontos lista todos os pontos: --momento não se aplica");
}

}  // namespace

TArgumentosRestauracao LerArgumentos(const std::vector<std::string>& AArgumentos,
                                     const char* ASenhaBancoAmbiente,
                                     const char* ASenhaZipAmbiente) {
  TArgumentosRestauracao a;
  // A line of one word fails here, before the operation is checked.
  if (AArgumentos.size() < 2) throw EvmErro("Faltam argumentos");
  const std::string& operacao = AArgumentos[0];
  // The word "pasta" sets nothing, since Pasta is the struct's default.
  if (operacao == "banco")
    a.Operacao = TOperacaoRestauracao::Banco;
  else if (operacao == "pontos")
    a.Operacao = TOperacaoRestauracao::Pontos;
  else if (operacao == "verificar")
    a.Operacao = TOperacaoRestauracao::Verificar;
  else if (operacao != "pasta")
    throw EvmErro("Operação desconhecida: " + operacao);
  a.Banco = a.Operacao == TOperacaoRestauracao::Banco;
  a.Origem = AArgumentos[1];
  // The environment values go in first, so a password-file option later on the line replaces them;
  // a null pointer leaves the password empty.
  if (ASenhaBancoAmbiente) a.SenhaBanco = ASenhaBancoAmbiente;
  if (ASenhaZipAmbiente) a.SenhaZip = ASenhaZipAmbiente;
  for (size_t i = 2; i < AArgumentos.size(); ++i) {
    const std::string& arg = AArgumentos[i];
    // Splits at the first '=': --destino=a=b gives the name --destino and the value a=b. A word
    // with no '=' gets an empty value, and a repeated option keeps its last value.
    const size_t igual = arg.find('=');
    const std::string nome = arg.substr(0, igual);
    const std::string valor = igual == std::string::npos ? "" : arg.substr(igual + 1);
    // With any '=', --substituir falls through to the unknown-option error.
    if (nome == "--substituir" && igual == std::string::npos)
      a.Substituir = true;
    else if (nome == "--destino")
      a.Destino = valor;
    else if (nome == "--tarefa" && !a.Banco)
      a.Tarefa = valor;
    else if (nome == "--momento" && !a.Banco)
      a.Momento = LerMomento(valor);
    else if (nome == "--servidor")
      a.Servidor = valor;
    else if (nome == "--usuario")
      a.Usuario = valor;
    else if (nome == "--porta") {
      // stoi throws on non-numeric or out-of-int text, and the range check throws too; the catch
      // turns either into one message naming the value. 3306x parses 4 of 5 characters and is
      // refused, as are 0 and 65536.
      try {
        size_t usados = 0;
        a.Porta = std::stoi(valor, &usados);
        if (usados != valor.size() || a.Porta <= 0 || a.Porta > 65535) throw EvmErro("");
      } catch (const std::exception&) {
        throw EvmErro("Porta inválida: " + valor);
      }
    } else if (nome == "--senha-banco-arquivo")
      a.SenhaBanco = SenhaDoArquivo(valor);
    else if (nome == "--senha-zip-arquivo")
      a.SenhaZip = SenhaDoArquivo(valor);
    else if (nome == "--senha" || nome == "--senha-zip")
      throw EvmErro(
          "Senhas não são aceitas na linha de comando (ficariam visíveis a outros usuários)");
    else
      throw EvmErro("Opção desconhecida: " + arg);
  }
  ConferirCombinacao(a);
  return a;
}

}  // namespace velmarith
