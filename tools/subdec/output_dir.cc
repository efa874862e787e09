// SPDX-License-Identifier: BSD-2-Clause
#include "output_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <vector>

namespace tool {

namespace fs = std::filesystem;

namespace {

// Names of everything `subdec decode` writes, and the per-file temporary
// names of earlier versions of the program.
bool IsOurName(const std::string &name) {
  static const std::regex ours(
      R"((events\.json|index\.html|subtitles\.srt|event-[0-9]+(-[0-9]+)?(\.thumb)?\.png|\..+\.part[0-9]+))");
  return std::regex_match(name, ours);
}

// True when @p inner is @p outer or lies inside it (both absolute, normal).
bool Within(const fs::path &inner, const fs::path &outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty element a trailing slash leaves
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path Normal(const fs::path &p) {
  std::error_code ec;
  fs::path abs = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) abs = fs::absolute(p).lexically_normal();
  std::string s = abs.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

OutputDir::~OutputDir() { Abandon(); }

std::string OutputDir::ForeignEntries(const std::string &dir) {
  std::error_code ec;
  std::vector<std::string> names;
  bool has_events = false;
  for (const fs::directory_entry &entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && IsOurName(name)) {
      if (name == "events.json") has_events = true;
      continue;
    }
    names.push_back(name + (entry.is_directory(ec) ? "/" : ""));
  }
  if (ec) return "entries it cannot read (" + ec.message() + ")";
  if (names.empty())
    return has_events && WrittenBySubdec(dir) ? ""
                                              : "files named as subdec names them but no "
                                                "events.json of subdec";
  std::sort(names.begin(), names.end());
  std::string list;
  constexpr size_t kNamed = 3;
  for (size_t i = 0; i < names.size() && i < kNamed; ++i) list += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamed) list += " and " + std::to_string(names.size() - kNamed) + " more";
  return list;
}

bool OutputDir::IsEarlierOutput(const std::string &dir) { return ForeignEntries(dir).empty(); }

bool OutputDir::WrittenBySubdec(const std::string &dir) {
  std::ifstream in(fs::path(dir) / "events.json");
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  // Outputs from before the "generator" key carry the track's family.
  return doc.is_object() && doc.contains("events") &&
         ((doc.contains("generator") && doc["generator"] == "subdec") || doc.contains("family"));
}

bool OutputDir::Prepare(const std::string &target, Replace replace, const std::string &input,
                        std::string *error) {
  target_ = target;
  const fs::path final_path = Normal(target);
  final_ = final_path.string();
  std::error_code ec;
  const fs::file_status status = fs::status(final_path, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      *error = "output folder " + target + " exists and is not a folder";
      return false;
    }
    const bool empty = fs::is_empty(final_path, ec);
    if (ec) {
      *error = "cannot read output folder " + target + ": " + ec.message();
      return false;
    }
    if (!empty && replace == Replace::kNever) {
      *error = "output folder " + target + " exists and -n never replaces it";
      return false;
    }
    // Only an earlier output is ever replaced, -y or not: a folder that
    // holds anything else keeps it, and the run stops before any work.
    const std::string foreign = empty ? "" : ForeignEntries(final_);
    if (!foreign.empty()) {
      *error = "output folder " + target + " holds " + foreign +
               ", which subdec did not write: it is never emptied, not even with -y; name " +
               "a new or empty folder with -o";
      return false;
    }
    const fs::path cwd = Normal(fs::current_path(ec));
    if (!empty && (Within(cwd, final_path) || final_path == final_path.root_path() ||
                   (getenv("HOME") && Normal(getenv("HOME")) == final_path))) {
      *error = "output folder " + target + " would replace the current or home folder";
      return false;
    }
    if (!empty && input != "-" && Within(Normal(input), final_path)) {
      *error = "output folder " + target + " holds the input file";
      return false;
    }
  }
  const fs::path parent = final_path.parent_path();
  fs::create_directories(parent, ec);
  if (ec || !fs::is_directory(parent, ec)) {
    *error = "cannot create output folder " + target + (ec ? ": " + ec.message() : "");
    return false;
  }
  // Beside the target, so the final rename stays on one file system.
  const fs::path work =
      parent / ("." + final_path.filename().string() + ".subdec-" + std::to_string(getpid()));
  fs::remove_all(work, ec);
  if (!fs::create_directory(work, ec)) {
    *error = "cannot create output folder " + target + ": " +
             (ec ? ec.message() : std::string("cannot write beside it"));
    return false;
  }
  work_ = work.string();
  return true;
}

std::string OutputDir::PathOf(const std::string &name) const {
  return (fs::path(work_) / name).string();
}

bool OutputDir::Commit(std::string *error) {
  if (work_.empty()) {
    *error = "no output folder prepared";
    return false;
  }
  std::error_code ec;
  // rename() puts a folder in the place of a missing or empty one at once.
  if (rename(work_.c_str(), final_.c_str()) == 0) {
    work_.clear();
    return true;
  }
  if (errno != ENOTEMPTY && errno != EEXIST) {
    *error = "cannot write output folder " + target_ + ": " + strerror(errno);
    return false;
  }
  // An earlier output: move it aside, put the new one in, drop the old one.
  const std::string old = work_ + ".old";
  fs::remove_all(old, ec);
  if (rename(final_.c_str(), old.c_str()) != 0) {
    *error = "cannot replace output folder " + target_ + ": " + strerror(errno);
    return false;
  }
  if (rename(work_.c_str(), final_.c_str()) != 0) {
    const int saved = errno;
    rename(old.c_str(), final_.c_str());  // put the earlier output back
    *error = "cannot replace output folder " + target_ + ": " + strerror(saved);
    return false;
  }
  work_.clear();
  fs::remove_all(old, ec);
  return true;
}

void OutputDir::Abandon() {
  if (work_.empty()) return;
  std::error_code ec;
  fs::remove_all(work_, ec);
  work_.clear();
}

}  // namespace tool
