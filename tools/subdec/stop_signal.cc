// SPDX-License-Identifier: BSD-2-Clause
#include "stop_signal.h"

#include <csignal>
#include <initializer_list>

namespace tool {

namespace {

volatile sig_atomic_t g_signal = 0;

void OnStop(int sig) {
  if (g_signal == 0) g_signal = sig;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  // Reads of a file or pipe go on after the handler; the loops see the flag
  // at their next packet or picture.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool StopRequested() { return g_signal != 0; }

int StopExitCode() { return g_signal == 0 ? 0 : 128 + g_signal; }

const char *StopText() {
  switch (g_signal) {
    case SIGINT:
      return "interrupted (SIGINT)";
    case SIGTERM:
      return "stopped (SIGTERM)";
    case SIGHUP:
      return "stopped (SIGHUP)";
    default:
      return "stopped";
  }
}

}  // namespace tool
