#pragma once
// The names one database backup run uses.

#include <string>

#include "Comum/DataHora.h"

namespace velmarith {

struct TNomesBackup {
  std::string NomeBase;       // nome_tarefa, blanks as "_"
  std::string MarcaTempo;     // yyyymmdd_hhnnss
  std::string NomeDump;       // with time stamps: base_banco_stamp.sql; else base.sql
  std::string PastaTrabalho;  // this task's work folder, ending with "/"
  std::string ArquivoSql;     // work folder + dump name
  std::string ArquivoZip;     // work folder + dump name as .zip
  std::string Saida;          // the archive when packing, else the SQL file
  std::string Extensao;       // ".zip" or ".sql"
  std::string Destino;        // destination folder, ending with "/"
  std::string NomeFinal;      // the dump name with the output's extension
  std::string ArquivoFinal;   // destination folder + NomeFinal
};

// APastaTrabalhos: the folder that holds every task's work folder, ending
// with "/". Each task works in a folder of its own (named by AIdentificador,
// or by the base name when there is none), so jobs running at the same time
// never touch each other's files.
TNomesBackup FormarNomes(const std::string& ANomeBackup, const std::string& ADataBase,
                         const std::string& ADestino, bool ACompactar, bool AUtilizarMarcaTempo,
                         const std::string& AIdentificador, const std::string& APastaTrabalhos,
                         const TDataHora& AMomento);

}  // namespace velmarith
