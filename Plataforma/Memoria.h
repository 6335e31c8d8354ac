#pragma once
// Platform layer: how the service's memory allocator behaves, and who may
// see that memory.

namespace velmarith::plataforma {

// The service reads and indexes its whole task store every second. Keeps the
// memory of one pass for the next instead of mapping it from the kernel and
// handing it back each time (page faults cost more than the pass itself).
void ManterMemoriaEntrePassos();

// The process holds decoded passwords (archives, databases, mail) while it
// idles: it leaves no core dump and no process of the same account may
// attach to it or read its memory (PR_SET_DUMPABLE 0). Raises EOSError.
void ProtegerMemoria();

}  // namespace velmarith::plataforma
