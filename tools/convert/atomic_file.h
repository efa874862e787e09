// SPDX-License-Identifier: BSD-2-Clause
// Output files written under a temporary name beside their final one and
// renamed only when complete, so a failed run (disk full, a refused picture)
// leaves nothing that looks whole.
#ifndef SUBDEC_CONVERT_ATOMIC_FILE_H
#define SUBDEC_CONVERT_ATOMIC_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace conv {

class AtomicFiles {
 public:
  ~AtomicFiles();  // removes every temporary file not committed
  // Writes @p data to a temporary file for @p path; false with @p error.
  bool Write(const std::string &path, const std::vector<uint8_t> &data, std::string *error);
  bool Write(const std::string &path, const std::string &text, std::string *error);
  // Renames every written file into place, in the order written.
  bool Commit(std::string *error);

 private:
  struct Item {
    std::string temp, path;
  };
  std::vector<Item> items_;
};

// The rule for a target that exists: refused unless @p force.
bool CheckTarget(const std::string &path, bool force, std::string *error);

}  // namespace conv

#endif  // SUBDEC_CONVERT_ATOMIC_FILE_H
