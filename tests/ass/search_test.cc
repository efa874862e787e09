// SPDX-License-Identifier: BSD-2-Clause
// The bounded searches against plain reference loops, on texts built to hit
// their edges: a key at the very start and end, cut by the end, split by a
// zero, in every letter case, near misses that share the key's last bytes,
// and every start offset (the searches read whole words where they can).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ass/parser.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first occurrence of key, ignoring letter case, that starts at or after
// from and ends before end and before the first zero from from on.
const char *ReferenceFind(const char *from, const char *end, const std::string &key) {
  if (from >= end) return nullptr;
  if (key.empty()) return *from != '\0' ? from : nullptr;
  for (const char *p = from; p < end && *p != '\0'; ++p) {
    if (static_cast<size_t>(end - p) < key.size()) return nullptr;
    size_t i = 0;
    while (i < key.size() && Lower(p[i]) == Lower(key[i])) ++i;
    if (i == key.size()) return p;
  }
  return nullptr;
}

std::vector<std::string> Texts(const std::string &key) {
  if (key.empty()) return {"", "a", std::string(1, '\0') + "a", "abc"};
  std::string upper = key, mixed = key;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] >= 'a' && key[i] <= 'z') upper[i] = static_cast<char>(key[i] - 'a' + 'A');
    if (i % 2 == 1) mixed[i] = upper[i];
  }
  const std::string tail = key.size() > 1 ? key.substr(key.size() - 2) : key;  // last two bytes
  std::string cut = key.substr(0, key.size() - 1);
  std::string zeroed = key;
  zeroed[key.size() / 2] = '\0';
  std::vector<std::string> out = {
      "",
      key,
      upper,
      mixed,
      "0,0:00:01.00,0:00:02.50,Default,," + tail + " words " + tail + tail + mixed,
      "no such thing here, only commas, and text that runs on for a few words",
      cut,
      cut + tail,
      "x" + cut + " " + key,
      tail + tail + tail + upper + "after",
      zeroed + key,
      std::string("ab") + '\0' + key,
      "words before it, " + key + " and after it " + upper,
      std::string(40, tail[0]) + key,
  };
  // Near misses: the key with one byte changed, alone and before the key.
  for (size_t i = 0; i < key.size(); ++i) {
    std::string miss = key;
    miss[i] = key[i] == '#' ? '%' : '#';
    out.push_back(miss);
    out.push_back(miss + upper);
  }
  return out;
}

// HEAD_EVENT_DIALOGUE itself, not only its text: the search has a path of its
// own for that array.
const char *const kKeys[] = {"Dialogue:",
                             HEAD_EVENT_DIALOGUE,
                             "[Script Info]",
                             "Format:",
                             "Style:",
                             "[Events]",
                             "[v4+ Styles]",
                             "Name",
                             "e",
                             ":",
                             "Text",
                             ""};

TEST(AssSearch, FindNoCaseAgreesWithAPlainLoop) {
  int checked = 0, found = 0;
  for (const char *key : kKeys) {
    for (const std::string &text : Texts(key)) {
      for (size_t from = 0; from <= text.size(); ++from) {
        for (size_t endAt = from; endAt <= text.size(); ++endAt) {
          const char *base = text.c_str();
          const char *want = ReferenceFind(base + from, base + endAt, key);
          const char *got = subdec::ass::AssFindNoCase(base + from, base + endAt, key);
          ASSERT_EQ(want, got) << "key '" << key << "' text '" << text << "' from " << from
                               << " end " << endAt;
          ++checked;
          found += got != nullptr;
        }
      }
    }
  }
  EXPECT_GT(found, 1000);  // the table does reach matches, not only misses
  EXPECT_GT(checked, found);
  EXPECT_EQ(nullptr, subdec::ass::AssFindNoCase(nullptr, nullptr, "Dialogue:"));
}

TEST(AssSearch, CommasAgreeWithAPlainLoop) {
  const std::string text =
      "a,b,,0:00:01.00,0:00:02.00,Default,a long field name,,,text, more,,,,,,,,,x";
  const char *base = text.c_str();
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t endAt = from; endAt <= text.size(); ++endAt) {
      for (int32_t want = 1; want <= 9; ++want) {
        std::vector<const char *> expect;
        const char *next = base + endAt;
        for (const char *p = base + from; p < base + endAt; ++p) {
          if (*p != ',') continue;
          expect.push_back(p);
          if (static_cast<int32_t>(expect.size()) == want) {
            next = p + 1;
            break;
          }
        }
        const char *got[9] = {};
        const char *gotNext = nullptr;
        const int32_t n = subdec::ass::AssCommas(base + from, base + endAt, got, want, &gotNext);
        ASSERT_EQ(expect, std::vector<const char *>(got, got + n))
            << "from " << from << " end " << endAt << " want " << want;
        ASSERT_EQ(next, gotNext) << "from " << from << " end " << endAt << " want " << want;
      }
    }
  }
}

// The line-feed search: the first c from from on, unless the text's first zero
// or end comes first. Every start and end over texts of 40 bytes with the
// byte, a zero, both or neither at each position (the search reads sixteen
// bytes at a time where it can, the last sixteen ending at end).
TEST(AssSearch, FindCharAgreesWithAPlainLoop) {
  auto reference = [](const char *from, const char *end, char c) -> const char * {
    for (const char *p = from; p < end; ++p) {
      if (*p == c) return p;
      if (*p == '\0') return nullptr;
    }
    return nullptr;
  };
  std::vector<std::string> texts;
  const std::string plain = "Dialogue: 0,0:00:01.00,Default,,text ab";  // 39 bytes, no \n
  texts.push_back(plain + "x");
  for (size_t at = 0; at < 40; ++at) {
    std::string withLf = plain + "x", withZero = plain + "x", both = plain + "x";
    withLf[at] = '\n';
    withZero[at] = '\0';
    both[at] = '\0';
    both[(at + 7) % 40] = '\n';
    texts.push_back(withLf);
    texts.push_back(withZero);
    texts.push_back(both);
  }
  int found = 0;
  for (const std::string &text : texts) {
    const char *base = text.data();
    for (size_t from = 0; from <= text.size(); ++from) {
      for (size_t endAt = from; endAt <= text.size(); ++endAt) {
        const char *want = reference(base + from, base + endAt, '\n');
        const char *got = subdec::ass::AssFindChar(base + from, base + endAt, '\n');
        ASSERT_EQ(want, got) << "text " << &text - texts.data() << " from " << from << " end "
                             << endAt;
        found += got != nullptr;
      }
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_EQ(nullptr, subdec::ass::AssFindChar(plain.data(), plain.data() + plain.size(), '\0'));
}

}  // namespace
