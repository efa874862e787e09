// SPDX-License-Identifier: BSD-2-Clause
// What every suite reports beside the time: packets, output bytes, host
// allocations, and for large pictures the memset bound for the same bytes.
#ifndef SUBDEC_BENCH_COMMON_H
#define SUBDEC_BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "subdec/default_host.h"

namespace bench {

// Time of one memset of `bytes` into a warm buffer, in nanoseconds: the
// least any decoder can spend producing that many output bytes.
inline double MemsetNs(size_t bytes) {
  static std::vector<uint8_t> buf;
  if (buf.size() < bytes) buf.assign(bytes, 1);
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    int reps = 0;
    auto t0 = std::chrono::steady_clock::now();
    std::chrono::duration<double, std::nano> d{};
    do {
      memset(buf.data(), reps & 0xFF, bytes);
      benchmark::ClobberMemory();
      ++reps;
      d = std::chrono::steady_clock::now() - t0;
    } while (d.count() < 2e6);  // 2 ms a round
    best = std::min(best, d.count() / reps);
  }
  return best;
}

// Measures the decode loop's wall time so that the memset ratio can be put
// on the same line; the framework's own figure stays the reference.
class Reporter {
 public:
  explicit Reporter(benchmark::State &state)
      : state_(state), allocs0_(SubdecHostAllocCount()), t0_(std::chrono::steady_clock::now()) {}

  // packets and outBytes are per iteration; memsetBytes 0 skips the bound.
  void Finish(double packets, double outBytes, size_t memsetBytes = 0) {
    std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - t0_;
    double iters = double(state_.iterations());
    state_.counters["packets"] = packets;
    state_.counters["ns_per_packet"] = d.count() / iters / packets;
    state_.counters["out_bytes"] = outBytes;
    state_.SetBytesProcessed(int64_t(outBytes * iters));
    state_.counters["allocs"] = double(SubdecHostAllocCount() - allocs0_) / iters;
    if (memsetBytes != 0) {
      double m = MemsetNs(memsetBytes);
      state_.counters["memset_ns"] = m;
      state_.counters["x_memset"] = d.count() / iters / m;
    }
  }

 private:
  benchmark::State &state_;
  unsigned long allocs0_;
  std::chrono::steady_clock::time_point t0_;
};

// The bound on its own line, next to the decoder figure it belongs to.
inline void MemsetBound(benchmark::State &state) {
  size_t bytes = size_t(state.range(0));
  std::vector<uint8_t> buf(bytes, 1);
  int v = 0;
  for (auto _ : state) {
    memset(buf.data(), v++ & 0xFF, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}

}  // namespace bench

#endif
