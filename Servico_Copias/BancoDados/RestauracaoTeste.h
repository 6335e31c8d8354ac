#pragma once
// The test restore of a fresh dump: the file is restored into a scratch
// database on the same server, named so that it cannot be one of the user's
// and is known as the task's ("velmarith_verificacao_", the task's mark, "_"
// and random characters), and every table's row count is compared with the
// count the dump wrote inside its snapshot. The scratch database is dropped
// on every path the process lives through; one a killed service left is
// dropped by the task's next run (RemoverRascunhosDeixados). A restore that
// fails or a count that differs raises "Falha na verificação: ..." naming
// the cause.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BancoDados/ConexaoMySQL.h"

namespace velmarith {

using TContagensTabelas = std::vector<std::pair<std::string, uint64_t>>;

// The mark of a task in its scratch databases' names: the hexadecimal
// digits of its identifier (at most 32, lower case; "0" when it has none).
std::string MarcaRascunho(const std::string& AIdentificador);

// AParar: polled while restoring; true ends the test with
// MENSAGEM_INTERROMPIDO. AMarca: see MarcaRascunho.
void TestarRestauracaoDump(const TParametrosConexao& AServidor, const std::string& AArquivoSql,
                           const TContagensTabelas& AContagens, std::function<bool()> AParar,
                           const std::string& AMarca);

// Drops the scratch databases with AMarca that a test restore killed before
// its end left on the server; returns their names. Returns none when the
// server cannot be asked (what runs next on it reports that); raises when a
// drop fails.
std::vector<std::string> RemoverRascunhosDeixados(const TParametrosConexao& AServidor,
                                                  const std::string& AMarca);

// Compares the row counts of the tables of the database AConexao uses.
void CompararContagens(TConexaoMySQL& AConexao, const TContagensTabelas& AContagens);

}  // namespace velmarith
