// SPDX-License-Identifier: BSD-2-Clause
// Runs a fuzz target's LLVMFuzzerTestOneInput over saved inputs without
// libFuzzer, so the corpora replay as a regression suite under any compiler,
// sanitizer, valgrind or emulator.
//
//   replay_<target> PATH...            every file given, and every regular
//                                      file of every folder given (sorted)
//   replay_<target> --measure [--max-ms N] [--max-mib N] [--report-ms N] PATH...
//       runs each input in a child process of its own and measures its time
//       (wall clock around the call) and its peak resident memory; prints the
//       slowest input and the one with the highest peak, every input slower
//       than --report-ms (default 10), and fails when an input exceeds
//       --max-ms or --max-mib.
// Either way an input that asks for a block at or above the fuzz host's limit
// (fuzz_host.h) fails the run: the library's bounds keep every block below it.
//
// Exit status: 0 when every input ran (and stayed within the limits), 1 when
// a limit was exceeded or no input was found, 2 on a usage or read error. A
// crash or abort in the target ends the program as it would end libFuzzer.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool ReadFile(const std::string &path, std::vector<uint8_t> *bytes) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  const bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

// Appends PATH, or the regular files of the folder PATH in name order.
bool CollectInputs(const std::string &path, std::vector<std::string> *inputs) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    inputs->push_back(path);
    return true;
  }
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent *entry = readdir(dir)) {
    const std::string full = path + "/" + entry->d_name;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(full);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  inputs->insert(inputs->end(), names.begin(), names.end());
  return true;
}

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Measure {
  double ms = 0;
  double peakMib = 0;
  size_t overLimit = 0;  // the largest refused allocation, 0: none
};

// Runs one input in a child process: its peak resident memory is then the
// input's own (plus this small program), not the highest of all inputs so far.
bool MeasureOne(const std::vector<uint8_t> &bytes, Measure *m) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(pipeFds[0]);
    const double start = NowMs();
    static const uint8_t kEmpty = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
    Measure child;
    child.ms = NowMs() - start;
    child.overLimit = SubdecFuzzTakeOverLimit();
    const ssize_t written = write(pipeFds[1], &child, sizeof child);
    _exit(written == static_cast<ssize_t>(sizeof child) ? 0 : 3);
  }
  close(pipeFds[1]);
  Measure child;
  const ssize_t got = read(pipeFds[0], &child, sizeof child);
  close(pipeFds[0]);
  int status = 0;
  rusage usage;
  memset(&usage, 0, sizeof usage);
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != static_cast<ssize_t>(sizeof child)) {
    if (WIFSIGNALED(status))
      fprintf(stderr, "replay: the input ended with signal %d\n", WTERMSIG(status));
    return false;
  }
  *m = child;
  m->peakMib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return true;
}

struct Options {
  bool measure = false;
  double maxMs = 0;      // 0: no limit
  double maxMib = 0;     // 0: no limit
  double reportMs = 10;  // inputs slower than this are listed
  std::vector<std::string> paths;
};

bool ParseOptions(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](double *out) {
      if (i + 1 >= argc) return false;
      *out = atof(argv[++i]);
      return true;
    };
    if (arg == "--measure") {
      o->measure = true;
    } else if (arg == "--max-ms") {
      if (!number(&o->maxMs)) return false;
    } else if (arg == "--max-mib") {
      if (!number(&o->maxMib)) return false;
    } else if (arg == "--report-ms") {
      if (!number(&o->reportMs)) return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      o->paths.push_back(arg);
    }
  }
  return !o->paths.empty();
}

std::string BaseName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Measured(const Options &o, const std::vector<std::string> &inputs) {
  std::vector<uint8_t> bytes;
  size_t slowest = 0, largest = 0;
  std::vector<Measure> results(inputs.size());
  std::vector<size_t> sizes(inputs.size());
  int status = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!ReadFile(inputs[i], &bytes)) {
      fprintf(stderr, "replay: cannot read %s\n", inputs[i].c_str());
      return 2;
    }
    sizes[i] = bytes.size();
    Measure m;
    if (!MeasureOne(bytes, &m)) {
      fprintf(stderr, "replay: %s failed in its child process\n", inputs[i].c_str());
      return 1;
    }
    // A slow figure on a busy machine may be the machine: keep the best of
    // three before calling an input slow.
    for (int again = 0; again < 2 && m.ms > o.reportMs; ++again) {
      Measure retry;
      if (MeasureOne(bytes, &retry) && retry.ms < m.ms) m.ms = retry.ms;
    }
    results[i] = m;
    if (m.ms > results[slowest].ms) slowest = i;
    if (m.peakMib > results[largest].peakMib) largest = i;
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    const bool slow = results[i].ms > o.reportMs;
    const bool overTime = o.maxMs > 0 && results[i].ms > o.maxMs;
    const bool overMemory =
        (o.maxMib > 0 && results[i].peakMib > o.maxMib) || results[i].overLimit != 0;
    if (slow || overMemory) {
      printf("%s %s: %zu bytes, %.1f ms, peak %.1f MiB", overTime || overMemory ? "OVER" : "slow",
             inputs[i].c_str(), sizes[i], results[i].ms, results[i].peakMib);
      if (results[i].overLimit != 0) {
        printf(", asked for a block of %zu bytes (refused)", results[i].overLimit);
      }
      printf("\n");
    }
    if (overTime || overMemory) status = 1;
  }
  printf("%zu inputs; slowest %s (%zu bytes) %.2f ms; highest peak %s (%zu bytes) %.1f MiB\n",
         inputs.size(), BaseName(inputs[slowest]).c_str(), sizes[slowest], results[slowest].ms,
         BaseName(inputs[largest]).c_str(), sizes[largest], results[largest].peakMib);
  if (status != 0) {
    printf("limits exceeded: %.0f ms or %.0f MiB per input, or a block of %u bytes or more\n",
           o.maxMs, o.maxMib, SUBDEC_FUZZ_ALLOC_LIMIT);
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    fprintf(stderr,
            "usage: %s [--measure [--max-ms N] [--max-mib N] [--report-ms N]] FILE|DIR...\n",
            argv[0]);
    return 2;
  }
  std::vector<std::string> inputs;
  for (const std::string &path : o.paths) {
    if (!CollectInputs(path, &inputs)) {
      fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 2;
    }
  }
  if (inputs.empty()) {
    fprintf(stderr, "replay: no inputs found\n");
    return 1;
  }
  if (o.measure) return Measured(o, inputs);
  std::vector<uint8_t> bytes;
  int status = 0;
  for (const std::string &input : inputs) {
    if (!ReadFile(input, &bytes)) {
      fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 2;
    }
    static const uint8_t kEmpty = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
    if (const size_t refused = SubdecFuzzTakeOverLimit()) {
      printf("OVER %s: %zu bytes, asked for a block of %zu bytes (the limit is %u)\n",
             input.c_str(), bytes.size(), refused, SUBDEC_FUZZ_ALLOC_LIMIT);
      status = 1;
    }
  }
  printf("replayed %zu inputs\n", inputs.size());
  return status;
}
