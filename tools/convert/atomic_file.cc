// SPDX-License-Identifier: BSD-2-Clause
#include "atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace conv {

// Writes outputs under temporary names and gives them their final ones only in Commit. Start opens
// a file and records it in the item list; Put, Patch and Close find that record again by its
// handle, so they come before Commit. Close drops the handle but keeps the temporary name, which
// Commit clears after a successful rename. Whatever handle or name is still recorded at
// destruction is closed or deleted, so an early return needs no other cleanup.
AtomicFiles::~AtomicFiles() {
  for (Item &item : items_) {
    if (item.file != nullptr && item.file != stdout) fclose(item.file);
    if (!item.temp.empty()) unlink(item.temp.c_str());
  }
}

// The pointer leads into the item vector, so a later Start may invalidate it; use it within one
// call only.
AtomicFiles::Item *AtomicFiles::Find(FILE *f) {
  for (Item &item : items_)
    if (item.file == f) return &item;
  return nullptr;
}

bool AtomicFiles::Failed(Item *item, int saved, std::string *error) {
  *error = "cannot write " + (item->path == "-" ? std::string("standard output") : item->path) +
           ": " + strerror(saved);
  return false;
}

FILE *AtomicFiles::Start(const std::string &path, std::string *error) {
  if (path == "-") {
    items_.push_back(Item{"", path, stdout});
    return stdout;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The same folder keeps rename within one file system: out/a.sup in process 42 becomes
  // out/.a.sup.part-42.
  Item item{dir + "." + base + ".part-" + std::to_string(getpid()), path, nullptr};
  items_.push_back(item);
  FILE *f = fopen(item.temp.c_str(), "w+b");
  if (f == nullptr) {
    const int saved = errno;
    // Nothing was opened, so the destructor and Commit must find no name to act on.
    items_.back().temp.clear();
    *error = "cannot write " + path + ": " + strerror(saved);
    return nullptr;
  }
  items_.back().file = f;
  return f;
}

bool AtomicFiles::Put(FILE *f, const void *data, size_t size, std::string *error) {
  Item *item = Find(f);
  if (item == nullptr) return false;
  if (size > 0 && fwrite(data, 1, size, f) != size) return Failed(item, errno, error);
  return true;
}

bool AtomicFiles::Patch(FILE *f, uint64_t offset, uint8_t value, std::string *error) {
  Item *item = Find(f);
  if (item == nullptr || f == stdout) return false;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || fputc(value, f) == EOF)
    return Failed(item, errno, error);
  return true;
}

bool AtomicFiles::Close(FILE *f, std::string *error) {
  Item *item = Find(f);
  if (item == nullptr) return false;
  // Cleared first, because fclose ends the handle even when it fails and the destructor must not
  // close it again.
  item->file = nullptr;
  if (f == stdout) return fflush(f) == 0 || Failed(item, errno, error);
  bool ok = fflush(f) == 0;
  int saved = errno;
  // EINVAL means the descriptor does not support syncing, not that data was lost.
  if (ok && fsync(fileno(f)) != 0 && errno != EINVAL) {
    ok = false;
    saved = errno;
  }
  if (fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  return ok || Failed(item, saved, error);
}

bool AtomicFiles::Write(const std::string &path, const std::string &text, std::string *error) {
  FILE *f = Start(path, error);
  return f != nullptr && Put(f, text.data(), text.size(), error) && Close(f, error);
}

bool AtomicFiles::Write(const std::string &path, const std::vector<uint8_t> &data,
                        std::string *error) {
  FILE *f = Start(path, error);
  return f != nullptr && Put(f, data, error) && Close(f, error);
}

// A failed rename stops here: files already moved stay in place, the others are left to the
// destructor.
bool AtomicFiles::Commit(std::string *error) {
  for (Item &item : items_) {
    if (item.temp.empty()) continue;
    if (rename(item.temp.c_str(), item.path.c_str()) != 0) {
      *error = "cannot write " + item.path + ": " + strerror(errno);
      return false;
    }
    item.temp.clear();
  }
  items_.clear();
  return true;
}

bool CheckTarget(const std::string &path, bool force, std::string *error) {
  if (path == "-") return true;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  // Refused even with force, since rename cannot put a file over a folder.
  if (S_ISDIR(st.st_mode)) {
    *error = path + " is a folder";
    return false;
  }
  if (force) return true;
  *error = path + " exists (--force replaces it)";
  return false;
}

}  // namespace conv
