// SPDX-License-Identifier: BSD-2-Clause
#include "player/packet_dump.h"

#include <cstring>

namespace player {

namespace {

// Turns a list of tracks into one flat byte string and back. EncodeDump writes the magic line, a
// track count and then each track's fields, with strings, extradata and packet data stored behind
// a 4-byte length. DecodeDump pulls the same fields through a Reader in the same order. Nothing in
// the format tags a field, so a change to one function's order or widths needs the same change in
// the other.
constexpr char kMagic[] = "subdec packet dump 1\n";
// Leaves out the literal's terminating NUL, which is not part of the dump.
constexpr size_t kMagicSize = sizeof kMagic - 1;

void Put(Bytes *b, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBlob(Bytes *b, const uint8_t *data, size_t size) {
  Put(b, size, 4);
  b->insert(b->end(), data, data + size);
}

// Cursor over a buffer it only references, so the buffer must outlive it. at_ never passes the
// end, which keeps the subtraction b_.size() - at_ from wrapping.
class Reader {
 public:
  explicit Reader(const Bytes &b) : b_(b) {}
  bool Get(uint64_t *v, int bytes) {
    if (b_.size() - at_ < static_cast<size_t>(bytes)) return false;
    *v = 0;
    for (int i = 0; i < bytes; ++i) *v = *v << 8 | b_[at_++];
    return true;
  }
  // Going through 32 bits restores the sign: -1 is stored as FF FF FF FF and comes back as -1.
  bool Int(int *v) {
    uint64_t u;
    if (!Get(&u, 4)) return false;
    *v = static_cast<int32_t>(static_cast<uint32_t>(u));
    return true;
  }
  bool Int64(int64_t *v) {
    uint64_t u;
    if (!Get(&u, 8)) return false;
    *v = static_cast<int64_t>(u);
    return true;
  }
  bool Blob(Bytes *out) {
    uint64_t n;
    // The length is compared as 64 bits before it is narrowed, so an oversized one fails here.
    if (!Get(&n, 4) || b_.size() - at_ < n) return false;
    const size_t len = static_cast<size_t>(n);  // at most the bytes left, checked above
    out->assign(b_.begin() + static_cast<std::ptrdiff_t>(at_),
                b_.begin() + static_cast<std::ptrdiff_t>(at_ + len));
    at_ += len;
    return true;
  }
  bool Text(std::string *out) {
    Bytes b;
    if (!Blob(&b)) return false;
    out->assign(b.begin(), b.end());
    return true;
  }
  bool Skip(size_t n) {
    if (b_.size() - at_ < n) return false;
    at_ += n;
    return true;
  }
  bool AtEnd() const { return at_ == b_.size(); }

 private:
  const Bytes &b_;
  size_t at_ = 0;
};

}  // namespace

Bytes EncodeDump(const std::vector<Track> &tracks) {
  Bytes b(kMagic, kMagic + kMagicSize);
  Put(&b, tracks.size(), 4);
  for (const Track &t : tracks) {
    Put(&b, static_cast<uint32_t>(t.number), 4);
    Put(&b, static_cast<uint32_t>(t.container_stream), 4);
    Put(&b, static_cast<uint32_t>(t.family), 4);
    PutBlob(&b, reinterpret_cast<const uint8_t *>(t.codec.data()), t.codec.size());
    PutBlob(&b, reinterpret_cast<const uint8_t *>(t.language.data()), t.language.size());
    for (int v :
         {t.width, t.height, t.video_width, t.video_height, t.composition_page, t.ancillary_page})
      Put(&b, static_cast<uint32_t>(v), 4);
    PutBlob(&b, t.extradata.data(), t.extradata.size());
    Put(&b, t.packets.size(), 4);
    for (const Packet &p : t.packets) {
      Put(&b, static_cast<uint64_t>(p.pts_ms), 8);
      Put(&b, static_cast<uint64_t>(p.duration_ms), 8);
      PutBlob(&b, p.data.data(), p.data.size());
    }
  }
  return b;
}

bool DecodeDump(const Bytes &dump, std::vector<Track> *tracks) {
  tracks->clear();
  if (dump.size() < kMagicSize || memcmp(dump.data(), kMagic, kMagicSize) != 0) return false;
  Reader r(dump);
  uint64_t count = 0;
  if (!r.Skip(kMagicSize) || !r.Get(&count, 4)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    Track t;
    int family = 0;
    uint64_t packets = 0;
    if (!r.Int(&t.number) || !r.Int(&t.container_stream) || !r.Int(&family) || !r.Text(&t.codec) ||
        !r.Text(&t.language) || !r.Int(&t.width) || !r.Int(&t.height) || !r.Int(&t.video_width) ||
        !r.Int(&t.video_height) || !r.Int(&t.composition_page) || !r.Int(&t.ancillary_page) ||
        !r.Blob(&t.extradata) || !r.Get(&packets, 4))
      return false;
    // Checked before the cast; kAss must stay the last enumerator, or this bound has to move with
    // it.
    if (family < 0 || family > static_cast<int>(Family::kAss)) return false;
    t.family = static_cast<Family>(family);
    // Packets are appended as they are read, with nothing reserved from the count, so a huge count
    // in a short dump fails at the first missing packet.
    for (uint64_t k = 0; k < packets; ++k) {
      Packet p;
      if (!r.Int64(&p.pts_ms) || !r.Int64(&p.duration_ms) || !r.Blob(&p.data)) return false;
      t.packets.push_back(std::move(p));
    }
    tracks->push_back(std::move(t));
  }
  // Bytes left after the last track also make the dump invalid.
  return r.AtEnd();
}

}  // namespace player
