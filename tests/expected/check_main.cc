// SPDX-License-Identifier: BSD-2-Clause
// Decodes packet dumps with every row kind and compares the rows with the
// checked-in table, or writes the table. Needs no libavformat: the dumps come
// from subdec_expected_dump (README.md).
//
//   subdec_expected --dumps DIR --table FILE                 check
//   subdec_expected --dumps DIR --table FILE --write OUT     write every row
//   subdec_expected ... --write OUT --kind NAME              rewrite one kind's rows
//
// Exit codes: 0 every row as expected; 1 rows moved, inputs without rows, or
// a pinned input missing where it must be there (an example always, a sample
// under CI=true); 77 only samples missing outside CI; 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/file.h"
#include "player/packet_dump.h"
#include "tests/expected/kinds.h"
#include "tests/expected/table_lines.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSkip = 77;

const char kHeader[] =
    "# Expected outputs of every decoder entry point on the examples and the public samples.\n"
    "# Written by scripts/update-expected.sh, checked by ctest (expected.outputs); see\n"
    "# tests/expected/README.md. Columns: input, stream, kind, row. A \"track\" row sums up\n"
    "# the calls (result codes, events, log lines without source line numbers), an \"event\"\n"
    "# row is one delivered picture or dialogue list: time, geometry and FNV-1a hashes of\n"
    "# the palette (pal) and pixels (pix).\n";

// Rows of one input, in order, as whole table lines.
using FileRows = std::vector<std::string>;

// Columns count from 0, and the last one runs to the end of the line. A line with too few tabs
// gives an empty string.
std::string Column(const std::string &line, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = line.find('\t', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  const size_t end = line.find('\t', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first row has "-" for stream and kind, so an input without tracks still gets a row and
// counts as pinned. The order, tracks first and then kinds in kKinds order, is part of the result,
// because Check compares rows by position.
FileRows RowsOfDump(const std::string &name, const std::vector<player::Track> &tracks) {
  FileRows out;
  std::string families;
  for (const player::Track &t : tracks)
    families += (families.empty() ? "" : ",") + std::string(player::FamilyName(t.family));
  out.push_back(name + "\t-\t-\ttracks=" + std::to_string(tracks.size()) +
                (families.empty() ? "" : " " + families));
  for (const player::Track &t : tracks) {
    for (size_t k = 0; k < expected::kKindCount; ++k) {
      const expected::Kind &kind = expected::kKinds[k];
      if (kind.family != t.family) continue;
      expected::Rows rows;
      // Log lines are summed up in the rows, so the log is emptied before each run; otherwise a
      // row would depend on the kinds decoded before it.
      expected::ResetLog();
      kind.run(t, &rows);
      for (const std::string &row : rows.lines)
        out.push_back(name + "\t" + std::to_string(t.number) + "\t" + kind.name + "\t" + row);
    }
  }
  return out;
}

// Every *.dump under @p dir, by input name (the path below @p dir without ".dump").
bool ReadDumps(const std::string &dir, std::map<std::string, FileRows> *got) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fprintf(stderr, "no dump folder %s (run subdec_expected_dump first)\n", dir.c_str());
    return false;
  }
  // A bad dump fails the whole read, but the loop goes on so that one run names each of them.
  bool ok = true;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    const std::string path = e.path().string();
    if (!e.is_regular_file() || e.path().extension() != ".dump") continue;
    std::string name = fs::relative(e.path(), dir).generic_string();
    // Drops the five characters of ".dump": "examples/a.ts.dump" becomes "examples/a.ts", the form
    // used in the table's first column.
    name.resize(name.size() - 5);
    player::Bytes bytes;
    std::vector<player::Track> tracks;
    if (!player::ReadFile(path, &bytes) || !player::DecodeDump(bytes, &tracks)) {
      fprintf(stderr, "%s: not a whole packet dump\n", path.c_str());
      ok = false;
      continue;
    }
    (*got)[name] = RowsOfDump(name, tracks);
  }
  return ok;
}

// Rows are grouped by input name but keep their file order within it, which the comparison in
// Check relies on. When the file cannot be read, the map is left untouched.
bool ReadTable(const std::string &path, std::map<std::string, FileRows> *table) {
  std::string text;
  if (!player::ReadText(path, &text)) return false;
  for (const std::string &line : expected::TableLines(text))
    (*table)[Column(line, 0)].push_back(line);
  return true;
}

bool InCi() {
  const char *ci = getenv("CI");
  return ci != nullptr && strcmp(ci, "true") == 0;
}

// Walks the table first, to find moved and missing inputs, then the decoded dumps, to find those
// without rows. An input that is absent is either fatal or skipped, and only the fatal ones count
// towards exit code 1.
int Check(const std::map<std::string, FileRows> &table,
          const std::map<std::string, FileRows> &got) {
  int moved = 0, unpinned = 0, missing_fatal = 0, missing_skipped = 0;
  const bool ci = InCi();
  for (const auto &kv : table) {
    const std::string &name = kv.first;
    auto it = got.find(name);
    if (it == got.end()) {
      const bool example = name.compare(0, 9, "examples/") == 0;
      if (example || ci) {
        ++missing_fatal;
        printf("MISSING %s: pinned in the table, but there is no dump of it%s\n", name.c_str(),
               example ? " (a committed example)" : " (CI=true)");
      } else {
        ++missing_skipped;
        printf("skipped %s: not present here\n", name.c_str());
      }
      continue;
    }
    const FileRows &want = kv.second, &have = it->second;
    if (want == have) continue;
    ++moved;
    // Rows are compared by position, not aligned. With a, b expected and x, a, b decoded, all
    // three positions differ, so one inserted row reports "3 of 2 rows differ".
    size_t diff = 0;
    for (size_t i = 0; i < want.size() || i < have.size(); ++i)
      if (i >= want.size() || i >= have.size() || want[i] != have[i]) ++diff;
    printf("MOVED %s: %zu of %zu rows differ (%zu rows now)\n", name.c_str(), diff, want.size(),
           have.size());
    int shown = 0;
    // Prints at most four differing pairs per input; the count above still covers all of them.
    for (size_t i = 0; (i < want.size() || i < have.size()) && shown < 4; ++i) {
      const std::string w = i < want.size() ? want[i] : "(none)";
      const std::string h = i < have.size() ? have[i] : "(none)";
      if (w == h) continue;
      ++shown;
      printf("  expected: %s\n  got:      %s\n", w.c_str(), h.c_str());
    }
  }
  for (const auto &kv : got) {
    if (table.count(kv.first) != 0) continue;
    ++unpinned;
    printf("NOT PINNED %s: no rows in the table (scripts/update-expected.sh)\n", kv.first.c_str());
  }
  printf("%zu inputs pinned, %zu decoded here: %d moved, %d without rows, %d missing, %d skipped\n",
         table.size(), got.size(), moved, unpinned, missing_fatal, missing_skipped);
  if (moved + unpinned > 0)
    printf(
        "If the change is meant: scripts/update-expected.sh [--kind NAME], and say why in the "
        "commit.\n");
  // Failures are tested before skips, so a run with both returns 1 and a skip cannot hide a moved
  // row.
  if (moved + unpinned + missing_fatal > 0) return 1;
  return missing_skipped > 0 ? kSkip : 0;
}

// The rows of (stream, kind) groups of one input, in order of appearance.
std::vector<std::pair<std::string, FileRows>> Groups(const FileRows &rows) {
  std::vector<std::pair<std::string, FileRows>> groups;
  for (const std::string &line : rows) {
    const std::string key = Column(line, 1) + "\t" + Column(line, 2);
    // Only neighbouring rows with the same stream and kind are joined. RowsOfDump writes each such
    // group in one piece, so a key appears once per input in freshly decoded rows.
    if (groups.empty() || groups.back().first != key) groups.push_back({key, {}});
    groups.back().second.push_back(line);
  }
  return groups;
}

// Builds the whole table in memory and writes it once at the end. Names come from both the old
// table and the dumps, and the set sorts them, so the order of inputs does not depend on how the
// dump folder was walked.
int Write(const std::string &out, const std::string &only_kind,
          const std::map<std::string, FileRows> &table,
          const std::map<std::string, FileRows> &got) {
  std::set<std::string> names;
  for (const auto &kv : table) names.insert(kv.first);
  for (const auto &kv : got) names.insert(kv.first);
  std::string text = kHeader;
  for (const std::string &name : names) {
    auto g = got.find(name);
    auto t = table.find(name);
    // A name missing from got must have come from the table, so t is valid here and can be
    // dereferenced.
    if (g == got.end()) {
      fprintf(stderr, "kept the rows of %s: no dump of it here\n", name.c_str());
      for (const std::string &line : t->second) text += line + "\n";
      continue;
    }
    // With --kind, an input that has no old rows is still written with every kind, since there is
    // nothing to keep.
    if (only_kind.empty() || t == table.end()) {
      for (const std::string &line : g->second) text += line + "\n";
      continue;
    }
    // Only one kind is rewritten: every other group keeps its old rows.
    std::map<std::string, FileRows> old;
    for (auto &group : Groups(t->second)) old[group.first] = group.second;
    for (const auto &group : Groups(g->second)) {
      // The key is stream, tab, kind; what follows the tab is the kind alone, so one kind is
      // rewritten on every stream. The "tracks=" row has kind "-" and therefore keeps its old
      // text.
      const bool mine = group.first.substr(group.first.find('\t') + 1) == only_kind;
      auto o = old.find(group.first);
      // The new decode sets which groups appear and in what order. A group of another kind takes
      // its old rows if it has them, and its new rows if the table never had that group.
      const FileRows &rows = mine || o == old.end() ? group.second : o->second;
      for (const std::string &line : rows) text += line + "\n";
    }
  }
  if (!player::WriteFile(out, player::Bytes(text.begin(), text.end()))) {
    fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Usage(const char *me) {
  fprintf(stderr, "usage: %s --dumps DIR --table FILE [--write OUT [--kind NAME]]\n", me);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string dumps, table_path, out, kind;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes a value, so an argument in last place, known or not, ends in the usage
    // text.
    if (i + 1 >= argc) return Usage(argv[0]);
    if (a == "--dumps")
      dumps = argv[++i];
    else if (a == "--table")
      table_path = argv[++i];
    else if (a == "--write")
      out = argv[++i];
    else if (a == "--kind")
      kind = argv[++i];
    else
      return Usage(argv[0]);
  }
  // A kind makes sense only when writing; a check always compares every row.
  if (dumps.empty() || table_path.empty() || (!kind.empty() && out.empty())) return Usage(argv[0]);
  // The name is checked before any decoding. An unknown one would match no group, and the rewrite
  // would quietly leave the old rows in place.
  if (!kind.empty()) {
    bool known = false;
    for (size_t k = 0; k < expected::kKindCount; ++k)
      known = known || kind == expected::kKinds[k].name;
    if (!known) {
      fprintf(stderr, "no row kind %s\n", kind.c_str());
      return 2;
    }
  }
  std::map<std::string, FileRows> table, got;
  const bool have_table = ReadTable(table_path, &table);
  // A missing table stops only a check. When writing, it counts as empty and every row comes from
  // the dumps, which is how a first table can be made.
  if (!have_table && out.empty()) {
    fprintf(stderr, "cannot read the table %s\n", table_path.c_str());
    return 1;
  }
  // Stops before anything is compared or written. An unreadable dump has no entry in got, so going
  // on would treat its input as absent and keep its old rows.
  if (!ReadDumps(dumps, &got)) return 1;
  return out.empty() ? Check(table, got) : Write(out, kind, table, got);
}
