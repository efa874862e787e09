// SPDX-License-Identifier: BSD-2-Clause
#include "player/file.h"

#include <cstdio>

namespace player {

namespace {

// Reads a whole file in 64 KiB pieces into a byte vector or a string through one template, and
// writes one back.
template <typename Buffer>
bool ReadInto(const std::string &path, Buffer *out) {
  out->clear();
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  const bool ok = ferror(f) == 0;
  fclose(f);
  // Bytes read before an error are dropped; an empty file is still a success.
  if (!ok) out->clear();
  return ok;
}

}  // namespace

bool ReadFile(const std::string &path, Bytes *out) { return ReadInto(path, out); }

bool ReadText(const std::string &path, std::string *out) { return ReadInto(path, out); }

bool WriteFile(const std::string &path, const Bytes &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so it happens even after a short write, and its own failure counts because
  // buffered data may be flushed there.
  return fclose(f) == 0 && ok;
}

}  // namespace player
