/*
 * Writes ASecoes sections into one file, each under a distinct GUID-shaped name built from its
 * index and holding the same fourteen keys on CRLF lines, for the benchmarks to read and rewrite.
 */
#pragma once
// A task store of N database task sections, as the manager writes them.

#include <cstdio>
#include <fstream>
#include <string>

namespace velmarith::bench {

// Any file already at ACaminho is truncated, so ASecoes of zero or less leaves it empty.
inline void GravarTarefas(const std::string& ACaminho, int ASecoes) {
  std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < ASecoes; ++i) {
    char guid[64];
    // Only the index changes in the name: i = 26 gives {0000001A-1111-...}, the same name
    // bench_Historico's Guid(26) builds to pick that section.
    std::snprintf(guid, sizeof guid, "{%08X-1111-4222-8333-444455556666}", i);
    arquivo
        << "[" << guid << "]\r\ntipo=Banco de dados\r\nnome_tarefa=TAREFA " << i
        << "\r\nservidor=localhost\r\nporta=3306\r\nusuario=root\r\nsenha=\xC6\xD7\r\n"
        << "banco=erp\r\ndia_semana=;1,3,5\r\nhorario=23:30\r\ndestino=/srv/copias\r\n"
        << "manter=3\r\ncompactar=Sim\r\ncompactar_senha=\xC6\xD7\r\nutilizar_marca_tempo=Sim\r\n";
  }
}

}  // namespace velmarith::bench
