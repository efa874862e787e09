// SPDX-License-Identifier: BSD-2-Clause
// Ctrl-C, kill and a closed terminal for every command: SIGINT, SIGTERM and
// SIGHUP only raise a flag. The command's loops read it, stop within a
// moment, remove what they had begun to write, and exit with 128 + the
// signal (130, 143, 129). Later signals change nothing, so a second Ctrl-C
// during the clean-up cannot leave half of it behind.
#ifndef SUBDEC_TOOL_STOP_SIGNAL_H
#define SUBDEC_TOOL_STOP_SIGNAL_H

namespace tool {

void CatchStopSignals();
// True once one of the signals came.
bool StopRequested();
// 128 + the first signal that came; 0 before any.
int StopExitCode();
// "interrupted (SIGINT)" and the like, for the command's last line.
const char *StopText();

}  // namespace tool

#endif  // SUBDEC_TOOL_STOP_SIGNAL_H
