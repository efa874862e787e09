// SPDX-License-Identifier: BSD-2-Clause
// Hostile sub-picture units of up to 64 KB for the disc-picture decoder: the
// table the budget test holds to the work and memory its header states
// (tests/idxsub/decoder_budget_test.cc), that bench/idxsub_decoder_attacks
// times, and that seeds the idxsub_decoder fuzz target.
#ifndef SUBDEC_TESTS_IDXSUB_DECODER_ATTACKS_H
#define SUBDEC_TESTS_IDXSUB_DECODER_ATTACKS_H

#include <stdint.h>

#include <initializer_list>
#include <vector>

namespace idxattack {

// A unit laid out by hand: the header, then what the case appends; Finish
// writes the size word and the control offset.
class Raw {
 public:
  Raw() : bytes_(4, 0) {}
  uint32_t Here() const { return static_cast<uint32_t>(bytes_.size()); }
  Raw &Put(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Raw &Put16(uint32_t v) { return Put({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); }
  Raw &Head(uint32_t date, uint32_t next) { return Put16(date).Put16(next); }
  Raw &Area(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) {
    return Put({0x05, static_cast<uint8_t>(x1 >> 4),
                static_cast<uint8_t>(((x1 & 15) << 4) | (x2 >> 8)), static_cast<uint8_t>(x2),
                static_cast<uint8_t>(y1 >> 4), static_cast<uint8_t>(((y1 & 15) << 4) | (y2 >> 8)),
                static_cast<uint8_t>(y2)});
  }
  Raw &Offsets(uint32_t top, uint32_t bottom) { return Put({0x06}).Put16(top).Put16(bottom); }
  std::vector<uint8_t> Finish(uint32_t ctrl) {
    bytes_[0] = static_cast<uint8_t>(bytes_.size() >> 8);
    bytes_[1] = static_cast<uint8_t>(bytes_.size());
    bytes_[2] = static_cast<uint8_t>(ctrl >> 8);
    bytes_[3] = static_cast<uint8_t>(ctrl);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

constexpr uint32_t kUnitMax = 65535;
constexpr uint32_t kFieldData = 4;  // two bytes of field data at 4 and 5

// Field data (each field fills its lines with code 0), then one sequence at
// the control offset whose commands come from `body`.
template <typename Body>
std::vector<uint8_t> OneSequence(Body body) {
  Raw r;
  r.Put({0x00, 0x00, 0x00, 0x00});
  const uint32_t ctrl = r.Here();
  r.Head(0, ctrl);
  body(&r);
  r.Put({0xFF});
  return r.Finish(ctrl);
}

// Sequences overlapping five bytes apart: each header sits inside the
// arguments of a set-offsets command, so every sequence's commands run on
// through all the sequences after it (a walk that follows the chain blindly
// reads the unit once per sequence).
inline std::vector<uint8_t> OverlappingChain() {
  Raw r;
  r.Put({0x00, 0x00, 0x00, 0x00});
  const uint32_t first = r.Here() + 1;
  const uint32_t blocks = (kUnitMax - 40) / 5;
  for (uint32_t k = 0; k < blocks; ++k) {
    const uint32_t head = first + 5 * k;
    r.Put({0x06}).Head(0, k + 1 < blocks ? head + 5 : head);
  }
  r.Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1).Put({0x01, 0xFF});
  return r.Finish(first);
}

// One short sequence after another, each naming the next.
inline std::vector<uint8_t> LongChain() {
  Raw r;
  r.Put({0x00, 0x00, 0x00, 0x00});
  const uint32_t first = r.Here();
  r.Head(0, first + 4 + 7 + 5 + 2).Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1);
  r.Put({0x01, 0xFF});
  while (r.Here() + 6 < kUnitMax) {
    const uint32_t here = r.Here();
    r.Head(here & 0xff, r.Here() + 6 + 5 < kUnitMax ? here + 5 : here).Put({0xFF});
  }
  return r.Finish(first);
}

struct BudgetCase {
  const char *name;
  std::vector<uint8_t> unit;
  uint32_t width, height;  // of the picture the unit ends with
};

inline std::vector<BudgetCase> Cases() {
  std::vector<BudgetCase> cases;
  cases.push_back({"overlapping chain", OverlappingChain(), 720, 576});
  cases.push_back({"long chain", LongChain(), 720, 576});
  cases.push_back({"many commands", OneSequence([](Raw *r) {
                     r->Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1);
                     while (r->Here() + 2 < kUnitMax) r->Put({0x01});
                   }),
                   720, 576});
  cases.push_back({"many area changes", OneSequence([](Raw *r) {
                     r->Offsets(kFieldData, kFieldData + 1).Put({0x01});
                     for (uint32_t i = 0; r->Here() + 15 < kUnitMax; ++i) {
                       r->Area(i & 7, 719, 0, 575);
                     }
                     r->Area(0, 719, 0, 575);
                   }),
                   720, 576});
  cases.push_back({"area changes between the cap and one pixel", OneSequence([](Raw *r) {
                     r->Offsets(kFieldData, kFieldData + 1).Put({0x01});
                     for (uint32_t i = 0; r->Here() + 22 < kUnitMax; ++i) {
                       r->Area(0, 4095, 0, 4095).Area(0, 0, 0, 0);
                     }
                     r->Area(0, 1919, 0, 1079);
                   }),
                   1920, 1080});
  cases.push_back({"SD area, no pixel data", OneSequence([](Raw *r) {
                     r->Area(0, 719, 0, 575).Offsets(kFieldData, kFieldData + 1).Put({0x01});
                   }),
                   720, 576});
  cases.push_back({"HD area", OneSequence([](Raw *r) {
                     r->Area(0, 1919, 0, 1079).Offsets(kFieldData, kFieldData + 1).Put({0x01});
                   }),
                   1920, 1080});
  cases.push_back({"area at the cap, tall", OneSequence([](Raw *r) {
                     r->Area(0, 505, 0, 4095).Offsets(kFieldData, kFieldData + 1).Put({0x01});
                   }),
                   506, 4096});
  cases.push_back({"repeated field offsets", OneSequence([](Raw *r) {
                     r->Area(0, 719, 0, 575).Put({0x01});
                     while (r->Here() + 6 < kUnitMax) r->Offsets(kFieldData, kFieldData);
                   }),
                   720, 576});
  return cases;
}

}  // namespace idxattack

#endif
