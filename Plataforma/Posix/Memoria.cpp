#include "Plataforma/Memoria.h"

#include <malloc.h>
#include <sys/prctl.h>

#include <cerrno>

#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

void ManterMemoriaEntrePassos() {
  // Blocks of a pass (a task store of 10,000 sections is a few MB) come
  // from the heap, and the heap is not trimmed after every pass.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

void ProtegerMemoria() {
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) throw ErroSistema(errno);
}

}  // namespace velmarith::plataforma
