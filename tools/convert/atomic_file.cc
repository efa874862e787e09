// SPDX-License-Identifier: BSD-2-Clause
#include "atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace conv {

// After a full Commit the list is empty. If Commit stopped midway, files already renamed have an
// empty temp name, for which unlink does nothing.
AtomicFiles::~AtomicFiles() {
  for (const Item &item : items_) unlink(item.temp.c_str());
}

bool AtomicFiles::Write(const std::string &path, const std::string &text, std::string *error) {
  return Write(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

bool AtomicFiles::Write(const std::string &path, const std::vector<uint8_t> &data,
                        std::string *error) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file sits in the target's own folder so that rename stays within one directory.
  // For "out/a.xml" and process 42 it is "out/.a.xml.part-42".
  Item item{dir + "." + base + ".part-" + std::to_string(getpid()), path};
  FILE *f = fopen(item.temp.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  // Listed before any byte is written, so the destructor also removes a file whose write failed.
  items_.push_back(item);
  bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
  // errno is saved at once because the later fclose, which runs on failure too, may change it.
  int saved = errno;
  if (ok && fflush(f) != 0) {
    ok = false;
    saved = errno;
  }
  if (ok && fsync(fileno(f)) != 0 && errno != EINVAL) {
    ok = false;
    saved = errno;
  }
  if (fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) *error = "cannot write " + path + ": " + strerror(saved);
  return ok;
}

bool AtomicFiles::Commit(std::string *error) {
  // Stops at the first failed rename; files renamed before it stay in place.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (rename(items_[i].temp.c_str(), items_[i].path.c_str()) != 0) {
      *error = "cannot write " + items_[i].path + ": " + strerror(errno);
      return false;
    }
    items_[i].temp.clear();
  }
  items_.clear();
  return true;
}

bool CheckTarget(const std::string &path, bool force, std::string *error) {
  struct stat st;
  // A folder is refused even with force.
  if (stat(path.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    *error = path + " is a folder";
    return false;
  }
  if (force) return true;
  *error = path + " exists (--force replaces it)";
  return false;
}

}  // namespace conv
