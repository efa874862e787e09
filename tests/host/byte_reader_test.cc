// SPDX-License-Identifier: BSD-2-Clause
// The bounded reader every parser uses: what a short field yields, where the
// sticky overflow is set, and that a read never touches a byte past the end
// (the payload sits against an unmapped page).
#include "host/byte_reader.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// n bytes ending exactly where an inaccessible page starts.
class GuardedBytes {
 public:
  // n must not exceed a page, because data_ is counted back from the guard page; a read of
  // data_[n] then faults at once instead of returning a stray byte.
  explicit GuardedBytes(const uint8_t *bytes, size_t n) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<uint8_t *>(
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page_, page_, PROT_NONE);
    data_ = base_ + page_ - n;
    if (n > 0) memcpy(data_, bytes, n);
  }
  // Unmapping ends the life of data() too, so the guard object must outlive any reader made from
  // it.
  ~GuardedBytes() { munmap(base_, 2 * page_); }
  const uint8_t *data() const { return data_; }

 private:
  size_t page_ = 0;
  uint8_t *base_ = nullptr;
  uint8_t *data_ = nullptr;
};

const uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a};

TEST(ByteReader, FieldsReadBigEndianAndShortFieldsPadWithZero) {
  GuardedBytes g(kBytes, sizeof kBytes);
  subdec::ByteReader r = subdec::MakeReader(g.data(), sizeof kBytes);
  EXPECT_EQ(subdec::ReadU8(&r), 0x12u);
  EXPECT_EQ(subdec::ReadBe16(&r), 0x3456u);
  EXPECT_TRUE(subdec::ReaderOk(r));
  EXPECT_EQ(subdec::ReadBe24(&r), 0x789a00u) << "the missing low byte reads 0";
  EXPECT_FALSE(subdec::ReaderOk(r));
  EXPECT_EQ(r.pos, r.len);
  EXPECT_EQ(subdec::ReadU8(&r), 0u);
  EXPECT_FALSE(subdec::ReaderOk(r)) << "overflow is sticky";
}

TEST(ByteReader, SkipsSpansAndPositionsStopAtTheEnd) {
  GuardedBytes g(kBytes, sizeof kBytes);
  // spanOk and ok differ in one case: after a skip past the end an empty span still yields a
  // pointer, while the overflow set by the skip remains.
  struct Case {
    const char *what;
    uint32_t skip, span;
    bool spanOk, ok;
  } cases[] = {
      {"span inside", 1, 4, true, true},
      {"span to the end", 0, 5, true, true},
      {"span one past", 1, 5, false, false},
      {"skip past, then an empty span", 6, 0, true, false},
      {"huge span", 0, UINT32_MAX, false, false},
  };
  for (const Case &c : cases) {
    subdec::ByteReader r = subdec::MakeReader(g.data(), sizeof kBytes);
    subdec::ReaderSkip(&r, c.skip);
    const uint8_t *p = subdec::ReadSpan(&r, c.span);
    EXPECT_EQ(p != nullptr, c.spanOk) << c.what;
    EXPECT_EQ(subdec::ReaderOk(r), c.ok) << c.what;
    EXPECT_LE(r.pos, r.len) << c.what;
  }
  subdec::ByteReader r = subdec::MakeReader(g.data(), sizeof kBytes);
  EXPECT_EQ(subdec::ReaderBe16At(&r, 3), 0x789au);
  EXPECT_TRUE(subdec::ReaderOk(r));
  EXPECT_EQ(r.pos, 0u) << "positional reads do not move";
  // Offset 4 holds the last byte, so the high half is 0x9a and the low half, one past the end,
  // reads 0.
  EXPECT_EQ(subdec::ReaderBe16At(&r, 4), 0x9a00u);
  EXPECT_FALSE(subdec::ReaderOk(r));
  subdec::ByteReader r2 = subdec::MakeReader(g.data(), sizeof kBytes);
  // Adding 1 to this offset in 32 bits gives 0, so a bounds check that wrapped would let bytes
  // from the start through instead of 0.
  EXPECT_EQ(subdec::ReaderBe16At(&r2, UINT32_MAX), 0u);
  EXPECT_FALSE(subdec::ReaderOk(r2));
}

TEST(ByteReader, SubReadersOverflowOnTheirOwn) {
  GuardedBytes g(kBytes, sizeof kBytes);
  subdec::ByteReader r = subdec::MakeReader(g.data(), sizeof kBytes);
  // Taking the segment moves r on by 2 whatever seg does later, which is why r next reads 0x56.
  subdec::ByteReader seg = subdec::ReadSub(&r, 2);
  EXPECT_EQ(subdec::ReadBe24(&seg), 0x123400u);
  EXPECT_FALSE(subdec::ReaderOk(seg));
  EXPECT_TRUE(subdec::ReaderOk(r)) << "running off a segment leaves the payload clean";
  EXPECT_EQ(subdec::ReadU8(&r), 0x56u);

  // r stands at 3 with two bytes left, so the 10 asked for becomes 2 and both readers are marked
  // as overflowed.
  subdec::ByteReader cut = subdec::ReadSub(&r, 10);
  EXPECT_EQ(cut.len, 2u) << "a declared length past the payload is cut to what is there";
  EXPECT_FALSE(subdec::ReaderOk(cut));
  EXPECT_FALSE(subdec::ReaderOk(r));
  EXPECT_EQ(subdec::ReadBe16(&cut), 0x789au) << "the bytes that are there stay readable";
}

TEST(ByteReader, EmptyAndNullPayloads) {
  // A null pointer overrides the given length of 7, so the reader starts out empty and the first
  // read overflows.
  subdec::ByteReader r = subdec::MakeReader(nullptr, 7);
  EXPECT_EQ(r.len, 0u);
  EXPECT_EQ(subdec::ReadU8(&r), 0u);
  EXPECT_FALSE(subdec::ReaderOk(r));
  subdec::ByteReader rest = subdec::ReaderRest(r);
  EXPECT_TRUE(subdec::ReaderAtEnd(rest));
}

}  // namespace
