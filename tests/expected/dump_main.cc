// SPDX-License-Identifier: BSD-2-Clause
// Demuxes the pinned inputs with the command's own reader (player::DemuxFile)
// and saves their tracks as packet dumps, for subdec_expected to decode here
// or on another CPU.
//
//   subdec_expected_dump --out DIR --examples DIR --samples DIR --table FILE
//       the inputs the table pins
//   subdec_expected_dump --out DIR --examples DIR --samples DIR --all
//       every input of the two folders (for a new table)
//
// Input names are "examples/REL" and "samples/REL"; the dump of each is
// OUT/NAME.dump. OUT is emptied first, so no stale dump survives. An input
// that is absent gets no dump (subdec_expected decides what that means); one
// that libavformat cannot read gets a dump without tracks.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "player/demux.h"
#include "player/file.h"
#include "player/packet_dump.h"
#include "table_lines.h"

namespace {

namespace fs = std::filesystem;

// What the command opens. A .sub is opened through its .idx when there is one.
bool IsInput(const fs::path &p) {
  static const std::set<std::string> kinds = {".ts",  ".m2ts", ".sup", ".mks", ".mkv",
                                              ".idx", ".ass",  ".ssa", ".pes", ".sub"};
  const std::string ext = p.extension().string();
  if (kinds.count(ext) == 0) return false;
  if (ext == ".sub") {
    fs::path idx = p;
    idx.replace_extension(".idx");
    return !fs::exists(idx);
  }
  return true;
}

void AddFolder(const std::string &dir, const std::string &prefix, std::set<std::string> *names) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && IsInput(e.path()))
      names->insert(prefix + fs::relative(e.path(), dir).generic_string());
  }
}

void AddTable(const std::string &path, std::set<std::string> *names) {
  std::string text;
  player::ReadText(path, &text);
  for (const std::string &line : expected::TableLines(text))
    names->insert(line.substr(0, line.find('\t')));
}

int Usage(const char *me) {
  fprintf(stderr, "usage: %s --out DIR --examples DIR --samples DIR (--table FILE | --all)\n", me);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string out, examples, samples, table;
  bool all = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--all") {
      all = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(argv[0]);
    if (a == "--out")
      out = argv[++i];
    else if (a == "--examples")
      examples = argv[++i];
    else if (a == "--samples")
      samples = argv[++i];
    else if (a == "--table")
      table = argv[++i];
    else
      return Usage(argv[0]);
  }
  if (out.empty() || examples.empty() || samples.empty() || all == !table.empty())
    return Usage(argv[0]);
  av_log_set_level(AV_LOG_QUIET);

  std::set<std::string> names;
  if (all) {
    AddFolder(examples, "examples/", &names);
    AddFolder(samples, "samples/", &names);
  } else {
    AddTable(table, &names);
  }
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out, ec);
  int written = 0, absent = 0, failed = 0;
  for (const std::string &name : names) {
    const bool example = name.compare(0, 9, "examples/") == 0;
    const std::string path = (example ? examples : samples) + "/" + name.substr(name.find('/') + 1);
    if (!fs::is_regular_file(path, ec)) {
      printf("absent: %s\n", path.c_str());
      ++absent;
      continue;
    }
    player::Demuxed d = player::DemuxFile(path, true, nullptr);
    if (!d.error.empty()) printf("%s: %s (dumped without tracks)\n", name.c_str(), d.error.c_str());
    const fs::path dump = fs::path(out) / (name + ".dump");
    fs::create_directories(dump.parent_path(), ec);
    if (!player::WriteFile(dump.string(), player::EncodeDump(d.tracks))) {
      fprintf(stderr, "cannot write %s\n", dump.string().c_str());
      ++failed;
      continue;
    }
    ++written;
  }
  printf("%d dumps in %s, %d inputs absent\n", written, out.c_str(), absent);
  return failed == 0 ? 0 : 1;
}
