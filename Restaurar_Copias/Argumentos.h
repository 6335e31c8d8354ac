#pragma once
// The command line of Restaurar_Copias. Passwords never travel on it: the
// database password comes from the environment variable
// VELMARITH_SENHA_BANCO or the file named by --senha-banco-arquivo, the
// archive's from VELMARITH_SENHA_ZIP or --senha-zip-arquivo (the file's
// first line).

#include <string>
#include <vector>

namespace velmarith {

// "banco": a dump into a database; "pasta": files into a folder; "pontos":
// the restore points of a task; "verificar": reads back every copy a point
// needs.
enum class TOperacaoRestauracao { Banco, Pasta, Pontos, Verificar };

struct TArgumentosRestauracao {
  TOperacaoRestauracao Operacao = TOperacaoRestauracao::Pasta;
  bool Banco = false;   // Operacao is Banco
  std::string Origem;   // a backup; with Tarefa, the folder of the task's copies
  std::string Destino;  // database or folder; empty for a database: a new name
  std::string Tarefa;   // the task whose copies Origem holds; empty: Origem is a copy
  std::string Momento;  // yyyymmdd_hhnnss: the newest point at or before it; empty: the newest
  bool Substituir = false;
  std::string Servidor = "127.0.0.1";
  int Porta = 3306;
  std::string Usuario = "root";
  std::string SenhaBanco, SenhaZip;
};

// Raises EvmErro with the reason when the line is not understood.
TArgumentosRestauracao LerArgumentos(const std::vector<std::string>& AArgumentos,
                                     const char* ASenhaBancoAmbiente,
                                     const char* ASenhaZipAmbiente);

// Every operation, option, default and exit status.
extern const char* const USO_RESTAURACAO;

// --help, -h or /? anywhere on the line: the usage, and nothing else.
bool PedeAjuda(const std::vector<std::string>& AArgumentos);

}  // namespace velmarith
