// SPDX-License-Identifier: BSD-2-Clause
// Output files written under a temporary name beside their final one and
// renamed only when complete, so a failed or stopped run (disk full, a
// refused picture, Ctrl-C) leaves nothing that looks whole and keeps what was
// at the target path before. "-" is standard output, written as it goes.
#ifndef SUBDEC_CONVERT_ATOMIC_FILE_H
#define SUBDEC_CONVERT_ATOMIC_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace conv {

class AtomicFiles {
 public:
  ~AtomicFiles();  // removes every temporary file not committed
  // Starts writing @p path; nullptr with @p error.
  FILE *Start(const std::string &path, std::string *error);
  // Appends to a file Start gave; false with @p error.
  bool Put(FILE *f, const void *data, size_t size, std::string *error);
  bool Put(FILE *f, const std::vector<uint8_t> &data, std::string *error) {
    return Put(f, data.data(), data.size(), error);
  }
  // Sets the byte at @p offset of a file Start gave (not standard output).
  bool Patch(FILE *f, uint64_t offset, uint8_t value, std::string *error);
  // Flushes and closes a file Start gave.
  bool Close(FILE *f, std::string *error);
  // The whole of @p path at once: Start, Put, Close.
  bool Write(const std::string &path, const std::vector<uint8_t> &data, std::string *error);
  bool Write(const std::string &path, const std::string &text, std::string *error);
  // Renames every closed file into place, in the order started.
  bool Commit(std::string *error);

 private:
  struct Item {
    std::string temp, path;
    FILE *file = nullptr;
  };
  Item *Find(FILE *f);
  bool Failed(Item *item, int saved, std::string *error);
  std::vector<Item> items_;
};

// The rule for a target that exists: refused unless @p force ("-" is
// always fine).
bool CheckTarget(const std::string &path, bool force, std::string *error);

}  // namespace conv

#endif  // SUBDEC_CONVERT_ATOMIC_FILE_H
