#pragma once
// Platform layer: network connections.

namespace velmarith::plataforma {

// Makes closing the socket reset the connection at once instead of ending
// it in order: the peer's pending writes fail right away rather than
// waiting on a reader that is gone.
void ReiniciarAoFechar(int ASocket);

}  // namespace velmarith::plataforma
