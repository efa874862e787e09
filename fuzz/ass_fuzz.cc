// SPDX-License-Identifier: BSD-2-Clause
// libFuzzer target for the ASS parser: one input holds a header and several
// packets, run through one handle as a player would, with the header changing
// between packets (unchanged, one byte shorter, cut in half).
//
// Layout: byte 0 picks where the header ends, byte 1 holds option bits, the
// rest is the header followed by packets separated by 0xFE bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "subdec/ass.h"

namespace {

constexpr uint8_t kSeparator = 0xFE;
constexpr int kMaxPackets = 16;

// Exact-size copies, so ASan sees a read past the given bytes.
uint8_t *CopyExact(const uint8_t *src, size_t n, bool terminate) {
  uint8_t *block = static_cast<uint8_t *>(malloc(n + (terminate ? 1 : 0) + (n == 0 ? 1 : 0)));
  if (n != 0) memcpy(block, src, n);
  if (terminate) block[n] = 0;
  return block;
}

void RunPacket(AssParseHand *hand, const uint8_t *header, size_t headerLen, const uint8_t *packet,
               size_t packetLen, bool terminate, uint32_t type) {
  uint8_t *head = CopyExact(header, headerLen, false);
  uint8_t *data = CopyExact(packet, packetLen, terminate);
  AssInput input = {};
  input.uiType = type;
  input.uiDataLen = static_cast<uint32_t>(packetLen);
  input.pszData = reinterpret_cast<const char *>(data);
  input.uiExtraDataLen = static_cast<uint32_t>(headerLen);
  input.pExtraData = head;
  AssDialog *list = nullptr;
  if (ZQ_SO_SUBTITLE_ASS_StartParse(&input, &list, hand) == 0) {
    char *text = nullptr;
    int32_t len = 0;
    ZQ_SO_SUBTITLE_ASS_GetDialogText(list, &text, &len);
    if (text != nullptr) {
      // The stored text must be a string of the reported length.
      if (len >= 0 && strlen(text) > static_cast<size_t>(len)) abort();
      free(text);
    }
    ZQ_SO_SUBTITLE_ASS_FreeDialog(&list);
    if (list != nullptr) abort();
  }
  free(data);
  free(head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SubdecFuzzArmAllocFailure(data, size);
  if (size < 2) return 0;
  const uint8_t split = data[0];
  const uint8_t flags = data[1];
  const uint8_t *rest = data + 2;
  const size_t n = size - 2;
  const size_t headerLen = n * split / 255;
  const uint8_t *header = rest;

  AssParseHand *hand = nullptr;
  if (ZQ_SO_SUBTITLE_ASS_InitParseHand(&hand) != 0) return 0;

  const uint8_t *p = rest + headerLen;
  const uint8_t *end = rest + n;
  for (int i = 0; i < kMaxPackets && p <= end; ++i) {
    const uint8_t *sep = static_cast<const uint8_t *>(memchr(p, kSeparator, end - p));
    const uint8_t *packetEnd = sep != nullptr ? sep : end;
    size_t variantLen = headerLen;
    switch ((i + (flags >> 1)) % 3) {
      case 1:
        variantLen = headerLen > 1 ? headerLen - 1 : headerLen;
        break;
      case 2:
        variantLen = headerLen / 2;
        break;
      default:
        break;
    }
    // Odd packets may come without the host's terminator: the parser reads
    // only the given length.
    const bool terminate = !((flags & 1) && (i & 1));
    const uint32_t type = (flags & 0x80) && i == 0 ? 3 : 2;
    RunPacket(hand, header, variantLen, p, static_cast<size_t>(packetEnd - p), terminate, type);
    if (sep == nullptr) break;
    p = sep + 1;
  }
  ZQ_SO_SUBTITLE_ASS_DeinitParseHand(hand);
  return 0;
}
