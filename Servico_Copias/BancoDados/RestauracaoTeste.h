#pragma once
// The test restore of a fresh dump: the file is restored into a scratch
// database on the same server, named so that it cannot be one of the user's
// ("velmarith_verificacao_" and random characters), and every table's row
// count is compared with the count the dump wrote inside its snapshot. The
// scratch database is dropped on every path. A restore that fails or a count
// that differs raises "Falha na verificação: ..." naming the cause.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BancoDados/ConexaoMySQL.h"

namespace velmarith {

using TContagensTabelas = std::vector<std::pair<std::string, uint64_t>>;

// AParar: polled while restoring; true ends the test with
// MENSAGEM_INTERROMPIDO.
void TestarRestauracaoDump(const TParametrosConexao& AServidor, const std::string& AArquivoSql,
                           const TContagensTabelas& AContagens, std::function<bool()> AParar);

// Compares the row counts of the tables of the database AConexao uses.
void CompararContagens(TConexaoMySQL& AConexao, const TContagensTabelas& AContagens);

}  // namespace velmarith
