#pragma once
// A loopback port free at the time of the call, for the servers the tests
// start on ports of their own.

namespace velmarith::testes {

int PortaLivre();

}  // namespace velmarith::testes
