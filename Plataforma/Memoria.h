#pragma once
// Platform layer: how the service's memory allocator behaves.

namespace velmarith::plataforma {

// The service reads and indexes its whole task store every second. Keeps the
// memory of one pass for the next instead of mapping it from the kernel and
// handing it back each time (page faults cost more than the pass itself).
void ManterMemoriaEntrePassos();

}  // namespace velmarith::plataforma
