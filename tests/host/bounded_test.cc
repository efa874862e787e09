// SPDX-License-Identifier: BSD-2-Clause
// The bounds-checked library the hosts provide, and the library's failed-call
// log helper.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/checked.h"
#include "subdec/host.h"
#include "tests/support/recording_host.h"

namespace {

// Exercises the bounded copy, fill, format and scan calls, then the failure logging and allocation
// hooks around them, comparing results with literals, a byte loop or the C library's own snprintf.
// The tests share the recording host's state: rec::FailCallAt and rec::FailAllocAt arm a failure,
// and rec::Lines, rec::CountText and rec::AllocCalls read back what was recorded. SetUp resets
// that state before each test, so the exact counts expected near the end do not depend on which
// tests ran earlier.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

TEST_F(HostTest, CopiesRefuseWhatDoesNotFit) {
  char dst[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(memcpy_s(dst, sizeof dst, "abcd", 4), 0);
  EXPECT_EQ(memcmp(dst, "abcd", 4), 0);
  EXPECT_NE(memcpy_s(dst, sizeof dst, "abcde", 5), 0);
  EXPECT_EQ(memcmp(dst, "abcd", 4), 0) << "a refused copy writes nothing";
  EXPECT_NE(memcpy_s(nullptr, 4, "a", 1), 0);
  EXPECT_NE(memcpy_s(dst, 4, nullptr, 1), 0);
  EXPECT_NE(memcpy_s(dst, 4, dst + 1, 2), 0) << "overlap";

  EXPECT_EQ(memset_s(dst, sizeof dst, 0x55, 4), 0);
  EXPECT_EQ(dst[3], 0x55);
  EXPECT_NE(memset_s(dst, sizeof dst, 0, 5), 0);
  EXPECT_EQ(dst[0], 0x55);

  char s[4];
  // Room is needed for the characters taken plus a terminator: three here make exactly four bytes,
  // a count of 10 is fine when the source ends after two, and four characters would need five
  // bytes, which is refused with s emptied rather than cut short.
  EXPECT_EQ(strncpy_s(s, sizeof s, "abcdef", 3), 0);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(strncpy_s(s, sizeof s, "ab", 10), 0);
  EXPECT_STREQ(s, "ab");
  EXPECT_NE(strncpy_s(s, sizeof s, "abcd", 4), 0);
  EXPECT_STREQ(s, "");
}

// The copy moves short counts itself (overlapping 8- and 4-byte moves, three
// bytes) and the fill takes large counts in aligned 32-byte stores where the
// processor has them: both against a byte loop, at every alignment, with the
// bytes around the destination checked untouched.
TEST_F(HostTest, CopiesAndFillsAgreeWithAByteLoopAtEverySizeAndAlignment) {
  std::vector<unsigned char> src(200), dst(200), want(200);
  // Seven is odd, so the 200 bytes are all different, and none of the first 87, the furthest the
  // copies reach, equals the 0xEE background: a byte skipped or taken from the wrong place shows
  // up.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 7 + 1);
  for (size_t count = 0; count <= 80; ++count) {
    for (size_t so = 0; so < 8; ++so) {
      for (size_t d = 0; d < 8; ++d) {
        std::fill(dst.begin(), dst.end(), 0xEE);
        want = dst;
        for (size_t i = 0; i < count; ++i) want[50 + d + i] = src[so + i];
        // The capacity is three more than the count, so a move that ran past the count but stayed
        // inside the capacity is still caught by the comparison.
        ASSERT_EQ(memcpy_s(&dst[50 + d], count + 3, &src[so], count), 0);
        ASSERT_EQ(want, dst) << "count " << count << " source " << so << " dest " << d;
      }
    }
  }
  // The counts sit on and beside 32 and 1024, and 1055 and 1056 are 1024 plus 31 and 32. The
  // largest sets the block's size: at offset 39 it ends at 64 + 39 + 21640 = 21743, leaving 97
  // bytes of the block to show an overrun.
  const size_t kSizes[] = {0, 1, 31, 32, 33, 1000, 1023, 1024, 1025, 1055, 1056, 4096, 21640};
  std::vector<unsigned char> block(21640 + 200), expect;
  for (size_t count : kSizes) {
    for (size_t off = 0; off < 40; ++off) {
      for (int c : {0, 0xA5}) {
        std::fill(block.begin(), block.end(), 0x11);
        expect = block;
        for (size_t i = 0; i < count; ++i) expect[64 + off + i] = static_cast<unsigned char>(c);
        ASSERT_EQ(memset_s(&block[64 + off], count + 1, c, count), 0);
        ASSERT_EQ(expect, block) << "count " << count << " offset " << off << " byte " << c;
      }
    }
  }
}

TEST_F(HostTest, FormatTruncatesAndReportsIt) {
  char buf[8];
  EXPECT_EQ(snprintf_s(buf, sizeof buf, 7, "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(buf, "12-ab");
  EXPECT_LT(snprintf_s(buf, sizeof buf, 3, "%s", "abcdef"), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_LT(snprintf_s(buf, sizeof buf, 100, "%s", "abcdefghij"), 0);
  EXPECT_STREQ(buf, "abcdefg") << "never more than the capacity less the terminator";
  EXPECT_LT(snprintf_s(nullptr, 8, 7, "x"), 0);
}

// What the C library's snprintf makes of the same call, cut the way
// snprintf_s cuts: at most min(count, capacity - 1) characters, -1 when cut.
// The format passes through, as in the wrapper under test; every call site
// below gives a literal, checked at the snprintf_s call beside it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
std::pair<int, std::string> Reference(size_t cap, size_t count, const char *fmt, Args... args) {
  const int full = snprintf(nullptr, 0, fmt, args...);
  std::string text(static_cast<size_t>(full) + 1, '\0');
  snprintf(&text[0], text.size(), fmt, args...);
  text.resize(static_cast<size_t>(full));
  // cap must be at least 1, or cap - 1 would wrap. With cap 4, count 100 and "abc" under %10s,
  // full is 10 and limit is 3, so the result is -1 and three spaces.
  const size_t limit = count < cap - 1 ? count : cap - 1;
  if (text.size() > limit) return {-1, text.substr(0, limit)};
  return {full, text};
}
#pragma GCC diagnostic pop

// A macro keeps the format a literal at the snprintf_s call. The arguments are expanded twice, so
// they must have no side effects, and cap must not exceed the 64 bytes of out.
#define EXPECT_FORMAT_AS_LIBC(cap, count, ...)                      \
  do {                                                              \
    char out[64];                                                   \
    memset(out, 'Z', sizeof out);                                   \
    const int got = snprintf_s(out, (cap), (count), __VA_ARGS__);   \
    const auto want = Reference((cap), (count), __VA_ARGS__);       \
    EXPECT_EQ(got, want.first) << #__VA_ARGS__ << " cap " << (cap); \
    EXPECT_EQ(std::string(out), want.second) << #__VA_ARGS__;       \
  } while (0)

TEST_F(HostTest, FormatAgreesWithTheCLibraryUpToTheCut) {
  // "Layer" has five characters, so counts 0, 1 and 3 cut it while 8 and 40 leave it whole; the
  // longer lines below are cut at 8 too.
  for (size_t count : {0u, 1u, 3u, 8u, 40u}) {
    EXPECT_FORMAT_AS_LIBC(64, count, "%s", "Layer");
    EXPECT_FORMAT_AS_LIBC(64, count, "[%s:%d] %s failed\n", "ParseDialog", 57, "memcpy_s");
    EXPECT_FORMAT_AS_LIBC(64, count, "%8s|%-8s|%.2s|%*s|%-*.*s", "ab", "cd", "efgh", 5, "x", 6, 2,
                          "yzw");
    EXPECT_FORMAT_AS_LIBC(64, count, "%d %i %u %x %X %o %05d %+d % d %-4d|", -7, 8, 9u, 255u, 255u,
                          8u, 42, 3, 4, 5);
    // The short forms must narrow their int arguments: 300 prints as 44 under %hhd and 70000 as
    // 4464 under %hd.
    EXPECT_FORMAT_AS_LIBC(64, count, "%ld %lld %zu %hhd %hd %ju", -1L, 123456789012LL,
                          static_cast<size_t>(77), 300, 70000, static_cast<uintmax_t>(5));
    EXPECT_FORMAT_AS_LIBC(64, count, "%c%c %% %.3f %g %e", 'o', 'k', 3.14159, 0.5, 1e10);
    EXPECT_FORMAT_AS_LIBC(64, count, "%#x %#o %.0s%s", 16u, 8u, "hidden", "shown");
  }
  EXPECT_FORMAT_AS_LIBC(4, 100, "%10s", "abc");
  EXPECT_FORMAT_AS_LIBC(6, 100, "%-10s|", "abc");
  char out[8];
  int written = -1;
  EXPECT_LT(snprintf_s(out, sizeof out, 7, "%n", &written), 0) << "%n is refused";
  EXPECT_STREQ(out, "");
  EXPECT_EQ(written, -1);
}

// A string argument is read only as far as the output can reach: the text
// below runs up to an inaccessible page with no terminator in between, so a
// formatter that measured it to its end would fault.
TEST_F(HostTest, FormatReadsAStringOnlyAsFarAsItCanShow) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char *base = static_cast<char *>(map);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  memset(base, 'a', page);  // no zero byte before the guard page
  char out[256];
  EXPECT_LT(snprintf_s(out, sizeof out, sizeof out - 1, "%s", base), 0);
  EXPECT_EQ(strlen(out), 255u);
  // Eleven bytes lie before the guard page, one more than may be shown, so the formatter can look
  // one byte beyond the cut but no further.
  EXPECT_LT(snprintf_s(out, sizeof out, 10, "%s", base + page - 11), 0);
  EXPECT_STREQ(out, "aaaaaaaaaa");
  EXPECT_EQ(snprintf_s(out, sizeof out, 10, "%.4s", base + page - 4), 4) << "precision ends it";
  EXPECT_STREQ(out, "aaaa");
  munmap(map, 2 * page);
}

TEST_F(HostTest, ScanSetsStringsAndNumbers) {
  char a[16], b[16];
  int n = 0;
  unsigned u = 0;
  EXPECT_EQ(sscanf_s("Name,Font", "%255[^,\n]", a, static_cast<size_t>(sizeof a)), 1);
  EXPECT_STREQ(a, "Name");
  EXPECT_EQ(sscanf_s(",Font", "%255[^,\n]", a, static_cast<size_t>(sizeof a)), 0)
      << "a scan set that matches nothing assigns nothing";
  EXPECT_EQ(sscanf_s("", "%255[^,\n]", a, static_cast<size_t>(sizeof a)), -1)
      << "input ended before the first conversion";
  EXPECT_EQ(sscanf_s("  word, more", "%15s %15s", a, static_cast<size_t>(sizeof a), b,
                     static_cast<size_t>(sizeof b)),
            2);
  EXPECT_STREQ(a, "word,");
  EXPECT_STREQ(b, "more");
  EXPECT_EQ(sscanf_s("abc]def", "%[a-c]", a, static_cast<size_t>(sizeof a)), 1);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(sscanf_s("-42 0x1f 7", "%d %x %u", &n, &u, &u), 3);
  EXPECT_EQ(n, -42);
  EXPECT_EQ(u, 7u);
  // %n stores the two characters consumed but is not counted in the return value.
  EXPECT_EQ(sscanf_s("12abc", "%d%n", &n, &u), 1);
  EXPECT_EQ(u, 2u);
  EXPECT_EQ(sscanf_s("x", "%d", &n), 0);
}

TEST_F(HostTest, ScanTokenLongerThanCapacityFails) {
  char small[4] = "zz";
  EXPECT_LT(sscanf_s("abcd", "%255s", small, static_cast<size_t>(sizeof small)), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(sscanf_s("abc", "%255s", small, static_cast<size_t>(sizeof small)), 1);
  EXPECT_STREQ(small, "abc");
  // The width bounds the token before the capacity is looked at.
  EXPECT_EQ(sscanf_s("abcdef", "%3[^,]", small, static_cast<size_t>(sizeof small)), 1);
  EXPECT_STREQ(small, "abc");
}

TEST_F(HostTest, FailedCheckedCallLogsUnderTheCallingStep) {
  char dst[2];
  rec::FailCallAt("memcpy_s", 1);
  // The line after this call computes __LINE__ - 1, so the two must stay adjacent: anything put
  // between them shifts the expected line number.
  EXPECT_FALSE(SUBDEC_MEMCPY_S("SomeStep", dst, sizeof dst, "a", 1));
  const int line = __LINE__ - 1;
  auto lines = rec::Lines();
  ASSERT_EQ(lines.size(), 1u) << rec::Dump();
  EXPECT_EQ(lines[0].level, 3);
  EXPECT_EQ(lines[0].name, "SomeStep");
  EXPECT_EQ(lines[0].line, line);
  EXPECT_EQ(lines[0].text, "[SomeStep:" + std::to_string(line) + "] memcpy_s failed\n");
  EXPECT_TRUE(SUBDEC_MEMCPY_S("SomeStep", dst, sizeof dst, "a", 1)) << "only the first call fails";
  EXPECT_EQ(rec::Lines().size(), 1u);
  int scanned = 0;
  // An empty input fails by itself, with no failure armed, and that is logged too. The next line
  // again takes its number from this one.
  EXPECT_LT(SUBDEC_SSCANF_S("Other", "", "%d", &scanned), 0);
  const std::string scanLine = std::to_string(__LINE__ - 1);
  EXPECT_EQ(rec::CountText("[Other:" + scanLine + "] sscanf_s failed\n", "Other"), 1);
}

TEST_F(HostTest, NthAllocationFails) {
  rec::FailAllocAt(2);
  void *a = PlayerMallocZ(8);
  void *b = PlayerMallocZ(8);
  // This is the third allocation call counted, past the armed second one. It takes a over, so
  // afterwards only c is freed.
  void *c = PlayerReallocS(a, 8, 16);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<unsigned char *>(c)[15], 0) << "grown part is zero-filled";
  free(c);
  EXPECT_EQ(rec::AllocCalls(), 3);
}

}  // namespace
