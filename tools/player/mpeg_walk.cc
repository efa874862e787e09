// SPDX-License-Identifier: BSD-2-Clause
#include "player/mpeg_walk.h"

#include <map>

#include "player/dvb_payload.h"

namespace player {

namespace {

// Finds packet boundaries from start codes and length fields and copies the subtitle bytes out of
// buffers held whole in memory. Transport stream payloads are gathered by PID and program stream
// payloads by sub-stream number, since packets of several streams may interleave. DvbPesPayload
// takes one PES packet down to its segments, and SupSegments walks .sup records on its own.
size_t Be16(const Bytes &b, size_t at) { return static_cast<size_t>(b[at] << 8 | b[at + 1]); }

bool StartCode(const Bytes &b, size_t at) { return b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1; }

}  // namespace

std::vector<Bytes> TsPrivatePes(const Bytes &ts) {
  std::vector<Bytes> done;
  std::map<uint32_t, Bytes> open;
  // A packet is closed by the next start on its PID, so packets come out in the order they finish.
  // Those still open at the end follow by ascending PID, the order std::map keeps.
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
    // The adaptation field is a length byte plus that many bytes: p[4] of 7 puts the payload at 4
    // + 1 + 7 = 12.
    if (afc == 3) off += 1u + p[4];
    if (off >= 188) continue;
    if (start) {
      // A start that is not private stream 1 still closes the PID, so the continuation packets
      // after it find nothing open and are skipped.
      finish(pid);
      if (188 - off >= 4 && p[off] == 0 && p[off + 1] == 0 && p[off + 2] == 1 && p[off + 3] == 0xBD)
        open[pid] = Bytes(p + off, p + 188);
    } else {
      auto it = open.find(pid);
      if (it != open.end()) it->second.insert(it->second.end(), p + off, p + 188);
    }
  }
  std::vector<uint32_t> pids;
  for (auto &kv : open) pids.push_back(kv.first);
  for (uint32_t pid : pids) finish(pid);
  return done;
}

std::vector<Bytes> SplitPes(const Bytes &pes) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (at + 6 <= pes.size()) {
    if (!StartCode(pes, at)) {
      ++at;  // resynchronise on the next start code
      continue;
    }
    const size_t len = Be16(pes, at + 4);
    // A length that runs past the buffer is cut to its end, so the last packet may be short.
    const size_t end = at + 6 + len > pes.size() ? pes.size() : at + 6 + len;
    if (pes[at + 3] == 0xBD) out.emplace_back(pes.begin() + at, pes.begin() + end);
    at = end;
  }
  return out;
}

Bytes DvbPesPayload(const Bytes &pes) {
  if (pes.size() < 9 || pes[3] != 0xBD) return {};
  size_t end = pes.size();
  const size_t len = Be16(pes, 4);
  if (len != 0 && 6 + len < end) end = 6 + len;  // drop TS stuffing after the packet
  // Byte 8 counts the header bytes after the fixed 9: a value of 5 puts the data field at 14.
  const size_t data = 9u + pes[8];
  if (data > end) return {};
  const Bytes field(pes.begin() + static_cast<std::ptrdiff_t>(data),
                    pes.begin() + static_cast<std::ptrdiff_t>(end));
  if (DvbDataFieldStart(field.data(), field.size()) == 0) return {};
  return DvbPayload(field, -1, -1);
}

std::vector<Bytes> ProgramStreamSpus(const Bytes &ps) {
  std::vector<Bytes> units;
  std::map<int, Bytes> open;
  size_t i = 0;
  while (i + 4 <= ps.size()) {
    if (!StartCode(ps, i)) {
      ++i;  // resynchronise on the next start code
      continue;
    }
    const uint8_t id = ps[i + 3];
    if (id == 0xBA) {  // MPEG-2 pack header with its stuffing
      if (i + 14 > ps.size()) break;
      i += 14 + (ps[i + 13] & 7);
      continue;
    }
    if (i + 6 > ps.size()) break;
    const size_t end = i + 6 + Be16(ps, i + 4);
    if (end > ps.size()) break;
    if (id == 0xBD && i + 9 <= end) {
      const size_t payload = i + 9 + ps[i + 8];
      if (payload < end) {
        Bytes &unit = open[ps[payload]];  // keyed by sub-stream number
        unit.insert(unit.end(), ps.begin() + static_cast<std::ptrdiff_t>(payload + 1),
                    ps.begin() + static_cast<std::ptrdiff_t>(end));
        // One payload can finish a unit and begin the next. With 2000 of 3000 bytes held, 1500
        // more make 3500: 3000 go out and 500 stay.
        while (unit.size() >= 2 && unit.size() >= Be16(unit, 0)) {
          const size_t size = Be16(unit, 0);
          // A size of 0 would erase nothing and loop for ever, so below 4 the sub-stream's buffer
          // is thrown away.
          if (size < 4) {
            unit.clear();
            break;
          }
          units.emplace_back(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(size));
          unit.erase(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(size));
        }
      }
    }
    i = end;
  }
  return units;
}

bool SupSegments(const Bytes &file, std::vector<SupSegment> *out) {
  size_t at = 0;
  while (at + 13 <= file.size()) {
    if (file[at] != 'P' || file[at + 1] != 'G') return false;
    const int64_t pts =
        (int64_t{file[at + 2]} << 24) | (file[at + 3] << 16) | (file[at + 4] << 8) | file[at + 5];
    const size_t len = Be16(file, at + 11);
    if (at + 13 + len > file.size()) return false;
    SupSegment s;
    s.pts = pts;
    s.segment.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 10),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 13 + len));
    out->push_back(std::move(s));
    at += 13 + len;
  }
  // Fewer than 13 bytes left over also give false; an empty file gives true.
  return at == file.size();
}

}  // namespace player
