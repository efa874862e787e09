// SPDX-License-Identifier: BSD-2-Clause
// The texts of a text track as SubRip, for players and editors.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report.h"
#include "text_format.h"

namespace tool {

namespace {

// The Text field of a "Dialogue:" line: everything after its ninth comma.
std::string DialogueText(const std::string &raw) {
  size_t at = raw.find(':');
  if (at == std::string::npos) return "";
  ++at;
  for (int commas = 0; commas < 9; ++commas) {
    at = raw.find(',', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  std::string text = raw.substr(at);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The SubRip tags in the order they are opened.
constexpr char kTags[] = {'b', 'i', 'u', 's'};

class TagState {
 public:
  void Want(char tag, bool on) { want_[Slot(tag)] = on; }
  void Reset() {
    for (bool &w : want_) w = false;
  }
  // Brings the open tags in line with the wanted ones before text is
  // written: a tag to close closes the tags opened after it too, and those
  // still wanted are opened again, so the markup stays well nested.
  void Sync(std::string *out) {
    size_t keep = 0;
    while (keep < open_.size() && want_[Slot(open_[keep])]) ++keep;
    CloseTo(keep, out);
    for (char tag : kTags)
      if (want_[Slot(tag)] && !IsOpen(tag)) {
        *out += std::string("<") + tag + ">";
        open_.push_back(tag);
      }
  }
  void CloseAll(std::string *out) { CloseTo(0, out); }

 private:
  static int Slot(char tag) {
    for (int i = 0; i < 4; ++i)
      if (kTags[i] == tag) return i;
    return 0;
  }
  bool IsOpen(char tag) const {
    for (char t : open_)
      if (t == tag) return true;
    return false;
  }
  void CloseTo(size_t keep, std::string *out) {
    while (open_.size() > keep) {
      *out += std::string("</") + open_.back() + ">";
      open_.pop_back();
    }
  }
  bool want_[4] = {false, false, false, false};
  std::vector<char> open_;
};

// One override tag (the text after a backslash, up to the next backslash
// outside parentheses): \i \b \u \s with an optional number switch their
// style, \r resets; every other tag has no SubRip form and is dropped.
void ApplyTag(const std::string &tag, TagState *state) {
  if (tag.empty()) return;
  if (tag[0] == 'r') {
    state->Reset();
    return;
  }
  const char name = tag[0];
  if (name != 'i' && name != 'b' && name != 'u' && name != 's') return;
  std::string arg = tag.substr(1);
  while (!arg.empty() && arg.back() == ' ') arg.pop_back();
  for (char c : arg)
    if (!isdigit(static_cast<unsigned char>(c))) return;  // \bord, \shad, \blur ...
  // No number: back to the style's value, taken as plain. \b also takes a
  // font weight, bold from 700.
  const long value = arg.empty() ? 0 : strtol(arg.c_str(), nullptr, 10);
  const bool on = name == 'b' ? (value == 1 || value >= 700) : value != 0;
  state->Want(name, on);
}

void ApplyBlock(const std::string &block, TagState *state) {
  size_t at = 0;
  while ((at = block.find('\\', at)) != std::string::npos) {
    size_t end = at + 1;
    int depth = 0;
    while (end < block.size() && (depth > 0 || block[end] != '\\')) {
      if (block[end] == '(') ++depth;
      if (block[end] == ')' && depth > 0) --depth;
      ++end;
    }
    ApplyTag(block.substr(at + 1, end - at - 1), state);
    at = end;
  }
}

}  // namespace

std::string AssToSrt(const std::string &ass) {
  std::string out;
  TagState state;
  for (size_t i = 0; i < ass.size(); ++i) {
    const char c = ass[i];
    if (c == '{') {
      const size_t close = ass.find('}', i + 1);
      if (close != std::string::npos) {
        // An override block, or a comment: neither is shown.
        ApplyBlock(ass.substr(i + 1, close - i - 1), &state);
        i = close;
        continue;
      }
    } else if (c == '\\' && i + 1 < ass.size()) {
      const char next = ass[i + 1];
      if (next == 'N' || next == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (next == 'h') {
        state.Sync(&out);
        out += "\xc2\xa0";  // the hard space
        ++i;
        continue;
      }
    }
    state.Sync(&out);
    out += c;
  }
  state.CloseAll(&out);
  return out;
}

std::string SrtCue(int n, const Event &ev) {
  if (!ev.is_text || ev.start_ms == kNoTime) return "";
  const int64_t end = ev.end_ms == kNoTime ? ev.start_ms : ev.end_ms;
  // SubRip and WebVTT text is kept as it is; ASS/SSA tags become SubRip's.
  std::string text = ev.raw.empty() ? ev.text : AssToSrt(DialogueText(ev.raw));
  // A blank line would end the cue early.
  std::string body;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (body.empty() || body.back() == '\n')) continue;
    body += text[i];
  }
  while (!body.empty() && body.back() == '\n') body.pop_back();
  if (body.empty()) return "";  // nothing shown: no cue
  return std::to_string(n) + "\n" + SrtTime(ev.start_ms) + " --> " + SrtTime(end) + "\n" + body +
         "\n\n";
}

}  // namespace tool
