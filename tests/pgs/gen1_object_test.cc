// SPDX-License-Identifier: BSD-2-Clause
// Object segments: reassembly over segments and calls, the length checks,
// and run-length decoding with its line checks.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;
using subdec::pgs::PGS_RLE_DATA_LEN_MAX;

// These tests feed hand-built object segments to a decoder handle, then check the return code, the
// handle's fields and the recorded log lines. In the cases here picture_flag reads 2 while
// run-length bytes are still owed, 1 once a bitmap is decoded and -1 after a failure. The recorder
// is shared by the handles in a test, so message counts add up until it is reset. The last part
// calls the run-length decoder directly, without a handle, on a table of small inputs.
const char kPictureFail[] = "Error:parse picture fail!\n";
const char kInvalidPicSize[] = "Error:invalid picSize, parse picture fail!\n";

std::string LineMessage(uint32_t pixels, uint32_t line, uint32_t width) {
  char text[96];
  // The fixed text is 46 characters and three 32-bit numbers add at most 30, so the message fits
  // in 96 bytes with its terminator.
  snprintf(text, sizeof text, "Decoded %u pixels, when line:%u should be %u pixels\n", pixels, line,
           width);
  return text;
}

// Matches on the logging function's name, not the text, so a line check with unexpected numbers is
// still counted.
int CheckLineMessages() {
  int n = 0;
  for (const rec::LogLine &l : rec::Lines()) n += l.name == "PgssubDecodeCheckLine";
  return n;
}

class PgsObject : public ::testing::Test {
 protected:
  // Runs after the fixture's handle is constructed, so nothing logged before the test body counts
  // towards its expectations.
  void SetUp() override { rec::Reset(); }
  // Copies the pixels out, so the result stays valid when a later decode replaces the bitmap. No
  // buffer and a buffer of size 0 both give an empty result; tests that care about the difference
  // look at cur_data.pixels itself.
  Bytes Bitmap() {
    const PgsBitmapData &d = h->cur_data;
    return d.pixels == nullptr ? Bytes{} : Bytes(d.pixels, d.pixels + d.size);
  }
  Handle h;
};

TEST_F(PgsObject, WorkedExampleDecodesInOneSegment) {
  ASSERT_EQ(h.Decode(ObjectWhole(4, 2, ExampleRle())), 0);
  EXPECT_EQ(h->picture_flag, 1);
  EXPECT_EQ(Bitmap(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(h->cur_data.size, 8u);
  EXPECT_EQ(h->cur_format.width, 4u);
  EXPECT_EQ(h->cur_format.height, 2u);
  EXPECT_EQ(h->pgs_data.rle_remain_len, 0u);
  EXPECT_EQ(CheckLineMessages(), 0);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST_F(PgsObject, SurplusBytesAfterTheDataLengthAreIgnored) {
  Bytes rle = ExampleRle();
  // The length field also covers the four bytes of width and height, hence 4 + 9. The segment then
  // carries two run-length bytes beyond the declared nine, and the next line adds three more.
  Bytes payload = ObjectFirstPayload(4, 2, rle, rle.size(), 4 + 9, 0xC0);  // 9 of 11 bytes
  payload.insert(payload.end(), {0x07, 0x07, 0x07});
  ASSERT_EQ(h.Decode(Segment(0x15, payload)), 0);
  EXPECT_EQ(h->pgs_data.rleDataLen, 9u);
  EXPECT_EQ(h->pgs_data.rle_recv_len, 9u);
  EXPECT_EQ(Bitmap(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
}

TEST_F(PgsObject, SplitOverThreePackets) {
  Bytes rle = ExampleRle();
  ASSERT_EQ(h.Decode(ObjectFirst(4, 2, rle, 3)), 0);
  EXPECT_EQ(h->picture_flag, 2);
  EXPECT_EQ(h->pgs_data.rle_recv_len, 3u);
  EXPECT_EQ(h->pgs_data.rle_remain_len, 8u);
  ASSERT_EQ(h.Decode(ObjectContinuation(Bytes(rle.begin() + 3, rle.begin() + 7))), 0);
  EXPECT_EQ(h->picture_flag, 2);
  EXPECT_EQ(h->pgs_data.rle_remain_len, 4u);
  // No bitmap is published while data is owed: 3 + 4 of the 11 bytes have arrived, and the last 4
  // complete the object.
  EXPECT_EQ(h->cur_data.pixels, nullptr);
  ASSERT_EQ(h.Decode(ObjectContinuation(Bytes(rle.begin() + 7, rle.end()), 0x40)), 0);
  EXPECT_EQ(h->picture_flag, 1);
  EXPECT_EQ(Bitmap(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST_F(PgsObject, ContinuationBringingTooMuchFails) {
  Bytes rle = ExampleRle();
  ASSERT_EQ(h.Decode(ObjectFirst(4, 2, rle, 3)), 0);
  // The first segment left 11 - 3 = 8 bytes owed, so nine is one too many.
  EXPECT_EQ(h.Decode(ObjectContinuation(Bytes(9, 1))), 1);
  EXPECT_EQ(rec::CountText("Error: the length(9) > hsnd->pgs_data.rle_remain_len(8) !\n",
                           "DoParsePictureSegment"),
            1)
      << rec::Dump();
  EXPECT_EQ(rec::CountText(kPictureFail, "PgssubParsePictureSegment"), 1);
  EXPECT_EQ(h->picture_flag, -1);
  // Later pieces of the object meet the flag check.
  EXPECT_EQ(h.Decode(ObjectContinuation(Bytes(8, 1))), 1);
  EXPECT_EQ(rec::CountText("Error: hsnd->picture_flag(-1) !\n", "DoParsePictureSegment"), 1);
  EXPECT_EQ(rec::CountText(kPictureFail, "PgssubParsePictureSegment"), 2);
}

TEST_F(PgsObject, ContinuationWithoutFirstSegment) {
  // On a fresh handle the flag check lets the segment through and the length check stops it, since
  // 3 bytes arrive when 0 are owed.
  EXPECT_EQ(h.Decode(ObjectContinuation({1, 2, 3})), 1);
  EXPECT_EQ(rec::CountText("Error: the length(3) > hsnd->pgs_data.rle_remain_len(0) !\n",
                           "DoParsePictureSegment"),
            1)
      << rec::Dump();
  EXPECT_EQ(h->picture_flag, -1);
}

// Here too 0 bytes are owed, yet the message is about the flag, which shows that the flag is
// tested before the length.
TEST_F(PgsObject, ContinuationAfterADecodedObjectShowsFlagOne) {
  ASSERT_EQ(h.Decode(ObjectWhole(4, 2, ExampleRle())), 0);
  EXPECT_EQ(h.Decode(ObjectContinuation({1, 2, 3})), 1);
  EXPECT_EQ(rec::CountText("Error: hsnd->picture_flag(1) !\n", "DoParsePictureSegment"), 1);
}

TEST_F(PgsObject, HeaderLengthChecks) {
  EXPECT_EQ(h.Decode(Segment(0x15, {0, 1, 0, 0x80})), 1);
  EXPECT_EQ(rec::CountText("Error: the length(4) of picture segment(header) is illegal!\n",
                           "DoParsePictureSegment"),
            1)
      << rec::Dump();
  Handle other;
  // A first segment of 10 bytes: data length and width, but no height.
  EXPECT_EQ(other.Decode(Segment(0x15, {0, 1, 0, 0x80, 0, 0, 9, 0, 4, 0})), 1);
  EXPECT_EQ(rec::CountText("Error: the length(6) of picture segment(data) is illegal!\n",
                           "DoParsePictureSegment"),
            1)
      << rec::Dump();
  // One failure from each of the two handles.
  EXPECT_EQ(rec::CountText(kPictureFail, "PgssubParsePictureSegment"), 2);
  // Exactly 11 bytes: the header and no data yet.
  Handle eleven;
  EXPECT_EQ(eleven.Decode(Segment(0x15, ObjectFirstPayload(4, 2, {}, 0, 4 + 11))), 0);
  EXPECT_EQ(eleven->picture_flag, 2);
  // The declared 15 less the 4 size bytes leaves 11 owed, and no data has come yet.
  EXPECT_EQ(eleven->pgs_data.rle_remain_len, 11u);
}

TEST_F(PgsObject, DataLengthLimits) {
  // Data length 4: no run-length data, no buffer.
  EXPECT_EQ(h.Decode(Segment(0x15, ObjectFirstPayload(4, 2, {}, 0, 4))), 1);
  EXPECT_EQ(rec::CountText("Error: hsnd->pgs_data.rle is null !\n", "PgsSubCheckDataValid"), 1);
  EXPECT_EQ(rec::CountText(kPictureFail, "PgssubParsePictureSegment"), 1);

  // Below 4 wraps round and is over the limit.
  Handle tiny;
  // 3 - 4 in unsigned 32-bit arithmetic is 4294967295, far above the limit.
  EXPECT_EQ(tiny.Decode(Segment(0x15, ObjectFirstPayload(4, 2, {1}, 1, 3))), 1);
  EXPECT_EQ(rec::CountText("Warning: hsnd->pgsData.rleDataLen > PGS_RLE_DATA_LEN_MAX !\n",
                           "PgsSubCheckDataValid"),
            1);

  // Exactly the limit is accepted (it waits for more data); one more is not.
  Handle atLimit;
  EXPECT_EQ(
      atLimit.Decode(Segment(0x15, ObjectFirstPayload(4, 2, {1, 2}, 2, PGS_RLE_DATA_LEN_MAX + 4))),
      0);
  EXPECT_EQ(atLimit->picture_flag, 2);
  ASSERT_NE(atLimit->pgs_data.rle, nullptr);
  EXPECT_EQ(atLimit->pgs_data.rleDataLen, PGS_RLE_DATA_LEN_MAX);
  // Two data bytes came with the first segment, so the rest of the limit is still owed.
  EXPECT_EQ(atLimit->pgs_data.rle_remain_len, PGS_RLE_DATA_LEN_MAX - 2);
  Handle over;
  EXPECT_EQ(
      over.Decode(Segment(0x15, ObjectFirstPayload(4, 2, {1, 2}, 2, PGS_RLE_DATA_LEN_MAX + 5))), 1);
  EXPECT_EQ(over->pgs_data.rle, nullptr);
  EXPECT_EQ(rec::CountText("Warning: hsnd->pgsData.rleDataLen > PGS_RLE_DATA_LEN_MAX !\n",
                           "PgsSubCheckDataValid"),
            2);
  // The null-buffer error follows each refusal: once for length 4, once for the wrapped length and
  // once for the length over the limit.
  EXPECT_EQ(rec::CountText("Error: hsnd->pgs_data.rle is null !\n", "PgsSubCheckDataValid"), 3);
}

TEST_F(PgsObject, ZeroSizeFailsAtDecoding) {
  for (auto wh : {std::pair<uint32_t, uint32_t>{0, 2}, {4, 0}}) {
    // Each size expects exactly one message, so the count must start again for every pass.
    rec::Reset();
    Handle z;
    EXPECT_EQ(z.Decode(ObjectWhole(wh.first, wh.second, ExampleRle())), 1);
    EXPECT_EQ(rec::CountText(kInvalidPicSize, "PgssubParsePictureSegment"), 1) << rec::Dump();
    EXPECT_EQ(z->picture_flag, -1);
    EXPECT_EQ(z->cur_data.pixels, nullptr);
  }
}

// The four zero bytes are two end-of-line codes, one for each line. Unlike a zero width or height,
// this gets as far as having a buffer, so the failure shows in the size and not in a null pointer.
TEST_F(PgsObject, NoPixelDecodedFails) {
  // Only end-of-line codes: a zeroed bitmap of size 0 stays in the handle.
  EXPECT_EQ(h.Decode(ObjectWhole(4, 2, {0x00, 0x00, 0x00, 0x00})), 1);
  EXPECT_EQ(rec::CountText(kInvalidPicSize, "PgssubParsePictureSegment"), 1);
  EXPECT_EQ(h->picture_flag, -1);
  EXPECT_NE(h->cur_data.pixels, nullptr);
  EXPECT_EQ(h->cur_data.size, 0u);
}

TEST_F(PgsObject, LargerThanTheVideoWarnsAndDecodes) {
  // The presentation sets the video size to 3 x 1, smaller than the 4 x 2 object in both
  // directions. The mismatch is only logged.
  ASSERT_EQ(h.Decode(Presentation(3, 1, 0x80, 1)), 0);
  ASSERT_EQ(h.Decode(ObjectWhole(4, 2, ExampleRle())), 0);
  EXPECT_EQ(rec::CountText("Warning: Bitmap dimensions(4 * 2) larger then video(3 * 1).\n",
                           "PgsSubGetBmpSize"),
            1)
      << rec::Dump();
  EXPECT_EQ(h->picture_flag, 1);
  // Without a presentation there is no video size to compare with.
  Handle bare;
  // Clears the warning from the first handle, which would otherwise break the check for an empty
  // log.
  rec::Reset();
  ASSERT_EQ(bare.Decode(ObjectWhole(4, 2, ExampleRle())), 0);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST_F(PgsObject, SecondWholeObjectReplacesTheBitmap) {
  ASSERT_EQ(h.Decode(ObjectWhole(4, 2, ExampleRle())), 0);
  ASSERT_EQ(h.Decode(ObjectWhole(2, 1, {0x09, 0x08})), 0);
  EXPECT_EQ(Bitmap(), (Bytes{9, 8}));
  EXPECT_EQ(h->cur_format.width, 2u);
  EXPECT_EQ(h->cur_format.height, 1u);
}

// A second object that needs continuations does not take the decoded
// bitmap's size before its own bitmap replaces it.
TEST_F(PgsObject, PendingSecondObjectKeepsTheBitmapAndItsSizeTogether) {
  ASSERT_EQ(h.Decode(ObjectWhole(4, 2, ExampleRle())), 0);
  ASSERT_EQ(h.Decode(ObjectFirst(8, 8, Bytes(30, 1), 10)), 0);
  // The flag stays at 1, not 2, although 20 of the 30 bytes are owed. Taking 8 x 8 now would
  // describe 64 pixels while the buffer still holds 8.
  EXPECT_EQ(h->picture_flag, 1);
  EXPECT_EQ(h->cur_format.width, 4u);
  EXPECT_EQ(h->cur_format.height, 2u);
  EXPECT_EQ(Bitmap(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
}

// Run-length decoding on its own: bitmap width x height, gathered data in.
struct RleCase {
  const char *what;
  uint32_t width, height;
  Bytes rle;
  Bytes bitmap;  // the first size bytes
  // The expected line-check texts, in the order they are logged; empty means that no line may be
  // reported.
  std::vector<std::string> lineMessages;
};

class PgsRle : public ::testing::TestWithParam<RleCase> {};

TEST_P(PgsRle, Decodes) {
  const RleCase &c = GetParam();
  rec::Reset();
  uint32_t picSize = c.width * c.height;
  // Guard bytes after the bitmap: the decoder may use the bitmap's own spare
  // bytes as scratch, never what lies beyond it.
  std::vector<uint8_t> pixels(picSize + 64, 0xEE);
  subdec::pgs::PgsRleResult r = subdec::pgs::PgssubDecodeRle(
      c.rle.data(), static_cast<uint32_t>(c.rle.size()), pixels.data(), c.width, c.height);
  EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + r.pixels), c.bitmap) << c.what;
  // Starts at the full picture size, not at r.pixels: the short-first-line case decodes 7 of 8
  // pixels, and the eighth byte may hold anything.
  for (uint32_t i = picSize; i < pixels.size(); ++i)
    ASSERT_EQ(pixels[i], 0xEE) << c.what << " " << i;
  std::vector<std::string> got;
  for (const rec::LogLine &l : rec::Lines()) {
    // A message from any other function fails the case, as does a level other than 4.
    EXPECT_EQ(l.name, "PgssubDecodeCheckLine");
    EXPECT_EQ(l.level, 4);
    got.push_back(l.text);
  }
  EXPECT_EQ(got, c.lineMessages) << c.what;
}

// The count in a line message fits the running total modulo the width: five pixels at width 4
// report 1, and a three-pixel line followed by four more reports 3 both times. Long runs take 14
// bits, so 0x41 0x2C is 0x012C, or 300. A run length of zero ends the line in each of the four
// code forms, and a colour byte that belongs to the form is still consumed. In the overrun case a
// run of 9 exceeds 8 pixels and is dropped, then 1, 2 and a run of 6 fill the bitmap exactly.
INSTANTIATE_TEST_SUITE_P(
    Codes, PgsRle,
    ::testing::Values(
        RleCase{"four by two object", 4, 2, ExampleRle(), {1, 2, 3, 4, 5, 5, 5, 5}, {}},
        RleCase{"short first line shifts the second",
                4,
                2,
                {1, 2, 3, 0, 0, 4, 5, 6, 7, 0, 0},
                {1, 2, 3, 4, 5, 6, 7},
                {LineMessage(3, 0, 4), LineMessage(3, 1, 4)}},
        RleCase{"long line", 4, 2, {1, 2, 3, 4, 5, 0, 0}, {1, 2, 3, 4, 5}, {LineMessage(1, 0, 4)}},
        RleCase{"six-bit zero run", 4, 1, {0x00, 0x03, 0x07, 0x00, 0x00}, {0, 0, 0, 7}, {}},
        RleCase{"fourteen-bit zero run", 300, 1, {0x00, 0x41, 0x2C, 0x00, 0x00}, Bytes(300, 0), {}},
        RleCase{"fourteen-bit coloured run",
                300,
                1,
                {0x00, 0xC1, 0x2C, 0x09, 0x00, 0x00},
                Bytes(300, 9),
                {}},
        RleCase{
            "every end-of-line form",
            1,
            4,
            {1, 0x00, 0x00, 2, 0x00, 0x40, 0x00, 3, 0x00, 0x80, 0x05, 4, 0x00, 0xC0, 0x00, 0x05},
            {1, 2, 3, 4},
            {}},
        RleCase{"run past width x height dropped whole, shorter ones written",
                4,
                2,
                {0x00, 0x89, 0x09, 0x01, 0x02, 0x00, 0x86, 0x03, 0x04},
                {1, 2, 3, 3, 3, 3, 3, 3},
                {}},
        RleCase{"data after the last line is not decoded", 2, 1, {1, 2, 0, 0, 3, 4}, {1, 2}, {}},
        RleCase{"a lone 0x00 at the end writes nothing", 4, 1, {1, 2, 0x00}, {1, 2}, {}},
        RleCase{"a code cut short ends decoding", 4, 1, {1, 0x00, 0xC0, 0x05}, {1}, {}},
        RleCase{"no end-of-line at all", 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}, {}}));

}  // namespace
