/*
 * Watches one file's folder with inotify for a finished write or a rename into it, and lets a
 * caller wait until such an event names that file. When inotify cannot be set up, FDescritor stays
 * -1 and Aguardar only sleeps out the limit, then returns false.
 */
#include "Plataforma/AvisoArquivo.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace velmarith::plataforma {

TAvisoArquivo::TAvisoArquivo(const std::string& ACaminho) {
  const auto barra = ACaminho.rfind('/');
  // The folder keeps its trailing slash, so "/var/x" watches "/var/".
  const std::string pasta = barra == std::string::npos ? "." : ACaminho.substr(0, barra + 1);
  FNome = barra == std::string::npos ? ACaminho : ACaminho.substr(barra + 1);
  FDescritor = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (FDescritor < 0) return;
  if (::inotify_add_watch(FDescritor, pasta.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    ::close(FDescritor);
    FDescritor = -1;
  }
}

TAvisoArquivo::~TAvisoArquivo() {
  if (FDescritor >= 0) ::close(FDescritor);
}

bool TAvisoArquivo::Consumir() {
  bool visto = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(FDescritor, buffer, sizeof buffer);
    if (n <= 0) return visto;  // EAGAIN: nothing more pending
    for (ssize_t p = 0; p < n;) {
      const auto* evento = reinterpret_cast<const inotify_event*>(buffer + p);
      // Events for other names in the folder are read and dropped. Each record is the header
      // followed by len bytes of padded name.
      if (evento->len > 0 && FNome == evento->name) visto = true;
      p += static_cast<ssize_t>(sizeof(inotify_event) + evento->len);
    }
  }
}

bool TAvisoArquivo::Aguardar(std::chrono::milliseconds ALimite) {
  if (FDescritor < 0) {
    std::this_thread::sleep_for(ALimite);
    return false;
  }
  const auto limite = std::chrono::steady_clock::now() + ALimite;
  for (;;) {
    // Pending events are drained before every poll, so events queued before the wait began still
    // count.
    if (Consumir()) return true;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return false;
    pollfd p{FDescritor, POLLIN, 0};
    // An interrupted poll goes around again with the time left over.
    if (::poll(&p, 1, static_cast<int>(resta.count())) < 0 && errno != EINTR) return false;
  }
}

}  // namespace velmarith::plataforma
