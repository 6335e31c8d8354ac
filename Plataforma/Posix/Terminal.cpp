/*
 * Turns SIGINT and SIGTERM into a cancel flag, tells whether standard input and error are
 * terminals, and reads a password with echo off. The cancel object blocks both signals before it
 * starts its thread; its destructor stops the thread's loop and joins it.
 */
#include "Plataforma/Terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

namespace {

sigset_t Sinais() {
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  return sinais;
}

}  // namespace

// The signals are blocked in every thread (the mask is inherited) and taken
// by a waiting thread, which only sets the flag.
TInterrupcaoComoCancelamento::TInterrupcaoComoCancelamento(std::atomic<bool>& AIndicador) {
  sigset_t sinais = Sinais();
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  FEspera = std::thread([this, &AIndicador, sinais] {
    // A 200 ms timeout makes the loop recheck FFim at least that often, so the destructor's join
    // waits about that long at most.
    const timespec espera{0, 200 * 1000 * 1000};
    while (!FFim.load()) {
      // sigtimedwait returns the signal number, which is positive, when one arrives, and -1 on
      // timeout; only an arrival sets the flag.
      if (sigtimedwait(&sinais, nullptr, &espera) > 0) AIndicador.store(true);
    }
  });
}

TInterrupcaoComoCancelamento::~TInterrupcaoComoCancelamento() {
  FFim.store(true);
  FEspera.join();
}

bool ErroEhTerminal() { return ::isatty(2) == 1; }

bool EntradaEhTerminal() { return ::isatty(0) == 1; }

std::string LerSenhaTerminal(const std::string& APergunta) {
  termios antes{};
  if (::tcgetattr(0, &antes) != 0) throw ErroSistema(errno);
  termios semEco = antes;
  semEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  semEco.c_lflag |= ECHONL;  // the Enter still moves to the next line
  GravarTudo(2, APergunta.data(), APergunta.size());
  // TCSAFLUSH drops input typed ahead of the prompt before the password is read.
  if (::tcsetattr(0, TCSAFLUSH, &semEco) != 0) throw ErroSistema(errno);
  std::string linha;
  bool fim = false;
  for (;;) {
    char c = 0;
    const ssize_t lidos = ::read(0, &c, 1);
    if (lidos < 0 && errno == EINTR) continue;
    if (lidos <= 0) {
      // At end of input or on a read error, text already typed is kept; only an empty line raises,
      // after the terminal is restored.
      fim = linha.empty();
      break;
    }
    if (c == '\n') break;
    linha += c;
  }
  ::tcsetattr(0, TCSANOW, &antes);
  if (fim) throw EvmErro("Nenhuma senha digitada");
  // A terminal sending CR LF leaves a trailing '\r': "abc\r" becomes "abc".
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

}  // namespace velmarith::plataforma
