/*
 * Cuts DVB subtitle payloads out of a capture held in memory. PES packets come either from
 * transport packets, joined per PID by TsPrivatePes, or from back-to-back packets cut by SplitPes;
 * SubtitlePayload then strips the headers of one such packet. The functions keep no state between
 * calls, and what they cannot use is skipped or yields an empty result.
 */
#include <stdio.h>

#include <map>

#include "stream_walk.h"

namespace dvbtest {

bool ReadFile(const std::string &path, Bytes *out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  fclose(f);
  return true;
}

std::vector<Bytes> TsPrivatePes(const Bytes &ts) {
  std::vector<Bytes> done;
  std::map<uint32_t, Bytes> open;
  // Closes the packet being gathered on a PID. This happens at the next start on that PID or at
  // the end of input, so packets come out in order of completion.
  auto finish = [&](uint32_t pid) {
    auto it = open.find(pid);
    if (it == open.end()) return;
    if (!it->second.empty()) done.push_back(it->second);
    open.erase(it);
  };
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t *p = &ts[at];
    if (p[0] != 0x47) continue;
    const bool start = (p[1] & 0x40) != 0;
    const uint32_t pid = ((p[1] & 0x1Fu) << 8) | p[2];
    const uint32_t afc = (p[3] >> 4) & 3u;
    size_t off = 4;
    if (afc == 2) continue;  // no payload
    // The adaptation field's length byte does not count itself: p[4] = 7 puts the payload at 4 + 1
    // + 7 = 12.
    if (afc == 3) off += 1u + p[4];
    if (off >= 188) continue;
    if (start) {
      finish(pid);
      if (188 - off >= 4 && p[off] == 0 && p[off + 1] == 0 && p[off + 2] == 1 && p[off + 3] == 0xBD)
        open[pid] = Bytes(p + off, p + 188);
    } else {
      auto it = open.find(pid);
      if (it != open.end()) it->second.insert(it->second.end(), p + off, p + 188);
    }
  }
  // finish erases from the map, so the PIDs are copied out before the loop that calls it.
  std::vector<uint32_t> pids;
  for (auto &kv : open) pids.push_back(kv.first);
  for (uint32_t pid : pids) finish(pid);
  return done;
}

std::vector<Bytes> SplitPes(const Bytes &pes) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (at + 6 <= pes.size()) {
    if (pes[at] != 0 || pes[at + 1] != 0 || pes[at + 2] != 1) {
      ++at;  // resynchronise on the next start code
      continue;
    }
    const size_t len = (static_cast<size_t>(pes[at + 4]) << 8) | pes[at + 5];
    const size_t end = at + 6 + len > pes.size() ? pes.size() : at + 6 + len;
    if (pes[at + 3] == 0xBD) out.emplace_back(pes.begin() + at, pes.begin() + end);
    at = end;
  }
  return out;
}

Bytes SubtitlePayload(const Bytes &pes) {
  if (pes.size() < 9 || pes[3] != 0xBD) return {};
  size_t end = pes.size();
  const size_t len = (static_cast<size_t>(pes[4]) << 8) | pes[5];
  if (len != 0 && 6 + len < end) end = 6 + len;  // drop TS stuffing after the packet
  const size_t data = 9u + pes[8];
  if (data + 2 > end || pes[data] != 0x20 || pes[data + 1] != 0x00) return {};
  return Bytes(pes.begin() + data + 2, pes.begin() + end);
}

}  // namespace dvbtest
