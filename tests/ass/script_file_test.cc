// SPDX-License-Identifier: BSD-2-Clause
// Whole scripts driven as a player drives the parser: the header (up to the
// events Format line) with every packet, one packet per Dialogue line.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "player/file.h"
#include "tests/ass/ass_support.h"
#include "tests/support/samples.h"

namespace {

// One script cut in two: everything up to the first packet, and the Dialogue lines after it. Both
// keep the file's raw bytes, line ends included, so a CR before an LF reaches the parser. The
// tests pass the same header again with each packet.
struct Script {
  std::string header;
  std::vector<std::string> packets;
};

using player::ReadText;

// Ignores case. The offset must not be past the end of s; near the end the terminating null of
// c_str() makes a short tail compare unequal instead of reading on.
bool StartsWith(const std::string &s, size_t at, const char *prefix) {
  return strncasecmp(s.c_str() + at, prefix, strlen(prefix)) == 0;
}

// Splits a script file the way a demuxer hands it over.
Script Split(const std::string &file) {
  Script script;
  std::vector<std::pair<size_t, size_t>> lines;  // start, length with line end
  // Records offsets only; "a\nbc" gives {0, 2} and {2, 2}, so a last line without a line feed is
  // kept too.
  for (size_t at = 0; at < file.size();) {
    size_t lf = file.find('\n', at);
    size_t end = lf == std::string::npos ? file.size() : lf + 1;
    lines.push_back({at, end - at});
    at = end;
  }
  // npos means that no header end is known yet. A Format line counts only after [Events], since
  // the styles section has a Format line of its own.
  size_t headerEnd = std::string::npos;
  bool inEvents = false;
  for (const auto &l : lines) {
    if (StartsWith(file, l.first, "[Events]")) inEvents = true;
    if (inEvents && StartsWith(file, l.first, "Format:")) {
      headerEnd = l.first + l.second;
      break;
    }
  }
  for (const auto &l : lines) {
    // Without an events Format line the header stops just before the first Dialogue line.
    if (headerEnd == std::string::npos && StartsWith(file, l.first, "Dialogue:")) {
      headerEnd = l.first;
    }
    // Lines of other kinds after the header go into neither part.
    if (headerEnd != std::string::npos && l.first >= headerEnd &&
        file.compare(l.first, 9, "Dialogue:") == 0) {
      script.packets.push_back(file.substr(l.first, l.second));
    }
  }
  // With neither a Format nor a Dialogue line the whole file is the header and there are no
  // packets.
  script.header = file.substr(0, headerEnd == std::string::npos ? file.size() : headerEnd);
  return script;
}

// Returns the text even when flattening fails, so callers must look at rc. The reported length is
// checked against the text only on success.
std::string FlattenList(const AssDialog *list, int32_t *rc) {
  std::string text;
  int32_t len = 0;
  *rc = asst::Flatten(list, &text, &len);
  if (*rc == 0) {
    EXPECT_EQ(static_cast<int32_t>(text.size()), len);
  }
  return text;
}

class AssScriptFile : public ::testing::Test {
 protected:
  // The recorded log is shared between tests, and the count of header lines below would include
  // leftovers.
  void SetUp() override { rec::Reset(); }
};

TEST_F(AssScriptFile, FfmpegMadeScript) {
  std::string file;
  ASSERT_TRUE(ReadText(std::string(SUBDEC_EXAMPLES_DIR) + "/ass/dialogue.ass", &file));
  const Script script = Split(file);
  ASSERT_EQ(4u, script.packets.size());

  // One handle serves all four packets; the check that the header was logged once depends on that.
  asst::Handle h;
  // The second text has a comma and a line break, so cutting the text field at commas would show
  // here.
  const std::vector<std::string> want = {"Hello, world.", "Two lines,\nwith a comma.",
                                         "Bold and  text", "Last one"};
  const char *starts[] = {"0:00:01.00", "0:00:04.00", "0:00:07.25", "0:01:02.00"};
  const char *ends[] = {"0:00:03.50", "0:00:06.00", "0:00:09.00", "0:01:05.12"};
  for (size_t i = 0; i < script.packets.size(); ++i) {
    AssDialog *list = nullptr;
    ASSERT_EQ(0, asst::Parse(h.get(), script.header, script.packets[i], &list)) << rec::Dump();
    ASSERT_EQ(1u, asst::Records(list).size());
    EXPECT_STREQ("0", list->aszField[0]);
    EXPECT_STREQ(starts[i], list->aszField[1]);
    EXPECT_STREQ(ends[i], list->aszField[2]);
    EXPECT_STREQ("Default", list->aszField[3]);
    int32_t rc = 0;
    EXPECT_EQ(want[i], FlattenList(list, &rc));
    EXPECT_EQ(0, rc);
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
  }
  // The header was parsed once, for the first packet.
  EXPECT_EQ(1, rec::CountText("Script info:PlayResX: 384\r ", "AssInitScript")) << rec::Dump();

  EXPECT_STREQ("1", h->ppszScriptInfo[0]);
  // Script info values keep the space after the colon and the CR of the line end.
  EXPECT_STREQ(" 288\r", h->ppszScriptInfo[11]);
  EXPECT_STREQ(" 384\r", h->ppszScriptInfo[12]);
  EXPECT_EQ(0, h->iV4Styles);
  EXPECT_EQ(21, h->iStyleFieldNum);  // CR LF lines: "Encoding\r" is not a name
  EXPECT_EQ(9, h->pstEventMap->iFieldNum);
  const AssStyle *style = h->pstStyleList;
  ASSERT_NE(nullptr, style);
  EXPECT_STREQ("Default", style->apszValue[0]);
  EXPECT_STREQ("Arial", style->apszValue[1]);
  EXPECT_STREQ("10,10,0", style->apszValue[21]);
  EXPECT_EQ(nullptr, style->pstNext);
}

TEST_F(AssScriptFile, AllLinesInOnePacket) {
  std::string file;
  ASSERT_TRUE(ReadText(std::string(SUBDEC_EXAMPLES_DIR) + "/ass/dialogue.ass", &file));
  const Script script = Split(file);
  std::string all;
  // Each packet still ends with its own line end, so plain joining gives whole lines.
  for (const auto &p : script.packets) all += p;
  asst::Handle h;
  AssDialog *list = nullptr;
  ASSERT_EQ(0, asst::Parse(h.get(), script.header, all, &list));
  EXPECT_EQ(4u, asst::Records(list).size());
  int32_t rc = 0;
  // Of the four line breaks, three separate the records and one belongs to the second text.
  EXPECT_EQ("Hello, world.\nTwo lines,\nwith a comma.\nBold and  text\nLast one",
            FlattenList(list, &rc));
  ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
}

// Counts the marker anywhere, even inside a line's text, so it gives an upper bound on records,
// not an exact number. Writing i + 9 <= size avoids the unsigned wrap that size - 9 would have on
// a short packet.
size_t CountMarkers(const std::string &packet) {
  size_t n = 0;
  for (size_t i = 0; i + 9 <= packet.size(); ++i) {
    if (strncasecmp(packet.c_str() + i, "Dialogue:", 9) == 0) ++n;
  }
  return n;
}

TEST_F(AssScriptFile, PublicSamples) {
  const std::string dir = std::string(SUBDEC_SAMPLES_DIR) + "/ass";
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) SUBDEC_SAMPLES_MISSING("no samples in " << dir);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // start at zero.
  errno = 0;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    // The length test keeps size - 4 from wrapping and skips a file named just ".ass".
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".ass") == 0 ||
                            name.compare(name.size() - 4, 4, ".ssa") == 0)) {
      names.push_back(name);
    }
  }
  // Saved first because closedir may change errno.
  const int listError = errno;
  closedir(d);
  // A 32-bit build without 64-bit file offsets cannot list folders under
  // qemu-user (EOVERFLOW): say so rather than pass quietly.
  if (names.empty() && listError != 0) {
    SUBDEC_SAMPLES_MISSING("cannot list " << dir << ": " << strerror(listError));
  }
  if (names.empty()) SUBDEC_SAMPLES_MISSING("no .ass or .ssa files in " << dir);

  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    rec::Reset();
    std::string file;
    ASSERT_TRUE(ReadText(dir + "/" + name, &file));
    const Script script = Split(file);
    // A new handle for each sample, as a handle keeps the header it has parsed.
    asst::Handle h;
    size_t ok = 0;
    for (const std::string &packet : script.packets) {
      AssDialog *list = nullptr;
      const int32_t rc = asst::Parse(h.get(), script.header, packet, &list);
      ASSERT_TRUE(rc == 0 || rc == -1);
      if (rc != 0) {
        // A refused packet must leave no list, so there is nothing to free before going on.
        EXPECT_EQ(nullptr, list);
        continue;
      }
      ++ok;
      const size_t records = asst::Records(list).size();
      EXPECT_GE(records, 1u);
      EXPECT_LE(records, CountMarkers(packet));
      int32_t textRc = 0;
      const std::string text = FlattenList(list, &textRc);
      EXPECT_LT(text.size(), static_cast<size_t>(ASS_DIALOG_TEXT_LEN));
      ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    }
    // Every packet holds the marker and every sample's header is one the
    // parser takes, so every packet gives a list.
    EXPECT_FALSE(script.packets.empty());
    EXPECT_EQ(ok, script.packets.size()) << rec::Dump();
    // Prints -1 event fields when the handle has no event map.
    printf("[ sample ] %s: %zu of %zu packets, %d style fields, %d event fields\n", name.c_str(),
           ok, script.packets.size(), h->iStyleFieldNum,
           h->pstEventMap ? h->pstEventMap->iFieldNum : -1);
  }
}

}  // namespace
