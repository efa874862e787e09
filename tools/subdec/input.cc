// SPDX-License-Identifier: BSD-2-Clause
#include "input.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace tool {

namespace {

// F_OK asks for existence alone, so a file that is there but cannot be read still counts; that
// failure shows only when it is opened.
bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The cast to unsigned char is needed: where char is signed, bytes from 0x80 up are negative, and
// tolower is undefined for those.
std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// ISO 639-1, 639-2/T and 639-2/B codes of one language, where they differ
// or a container commonly writes another.
constexpr const char *kLanguages[][3] = {
    {"sq", "sqi", "alb"}, {"hy", "hye", "arm"}, {"eu", "eus", "baq"}, {"my", "mya", "bur"},
    {"zh", "zho", "chi"}, {"cs", "ces", "cze"}, {"nl", "nld", "dut"}, {"fr", "fra", "fre"},
    {"ka", "kat", "geo"}, {"de", "deu", "ger"}, {"el", "ell", "gre"}, {"is", "isl", "ice"},
    {"mk", "mkd", "mac"}, {"mi", "mri", "mao"}, {"ms", "msa", "may"}, {"fa", "fas", "per"},
    {"ro", "ron", "rum"}, {"sk", "slk", "slo"}, {"bo", "bod", "tib"}, {"cy", "cym", "wel"},
    {"en", "eng", "eng"}, {"es", "spa", "spa"}, {"it", "ita", "ita"}, {"pt", "por", "por"},
    {"ru", "rus", "rus"}, {"ja", "jpn", "jpn"}, {"ko", "kor", "kor"}, {"ar", "ara", "ara"},
    {"sv", "swe", "swe"}, {"no", "nor", "nor"}, {"da", "dan", "dan"}, {"fi", "fin", "fin"},
    {"pl", "pol", "pol"}, {"hu", "hun", "hun"}, {"tr", "tur", "tur"}, {"he", "heb", "heb"},
    {"uk", "ukr", "ukr"}, {"hr", "hrv", "hrv"}, {"sr", "srp", "srp"}, {"bg", "bul", "bul"},
    {"hi", "hin", "hin"}, {"th", "tha", "tha"}, {"vi", "vie", "vie"}, {"id", "ind", "ind"},
    {"ca", "cat", "cat"}, {"et", "est", "est"}, {"lv", "lav", "lav"}, {"lt", "lit", "lit"},
    {"sl", "slv", "slv"}, {"ga", "gle", "gle"},
};

// The row index serves as the identity of a language. Codes outside the table all give -1, so test
// for that before comparing two results.
int LanguageRow(const std::string &code) {
  const std::string c = Lower(code);
  for (size_t row = 0; row < sizeof kLanguages / sizeof kLanguages[0]; ++row)
    for (const char *name : kLanguages[row])
      if (c == name) return static_cast<int>(row);
  return -1;
}

}  // namespace

bool ResolveInput(const std::string &path, std::string *open_path, std::string *error,
                  std::string *warning, bool colours_given) {
  *open_path = path;
  // The split below cuts four characters, so a name needs at least one more in front of them;
  // ".sub" alone passes through as it is.
  if (path == "-" || path.size() < 5) return true;
  const std::string stem = path.substr(0, path.size() - 4);
  const std::string ext = path.substr(path.size() - 4);
  const std::string lower = Lower(ext);
  // A .sub or .idx that does not exist skips its branch and returns true with the path unchanged;
  // opening it is what fails.
  if (lower == ".sub" && Exists(path)) {
    for (const char *idx : {".idx", ".IDX", ".Idx"})
      if (Exists(stem + idx)) {
        *open_path = stem + idx;
        return true;
      }
    *warning = path + ": no " + stem +
               (colours_given ? ".idx beside it: its size is unknown"
                              : ".idx beside it: its palette and size are unknown, "
                                "colours are the decoder's defaults");
    return true;
  }
  if (lower == ".idx" && Exists(path)) {
    // libavformat looks for the .sub in the case of the .idx's extension.
    const std::string sub = stem + (ext == ".IDX" ? ".SUB" : ".sub");
    if (!Exists(sub)) {
      *error = path + ": its sub-pictures file " + sub + " is missing";
      return false;
    }
  }
  return true;
}

bool SameLanguage(const std::string &a, const std::string &b) {
  // A track without a language matches no request, not even another empty one.
  if (a.empty() || b.empty()) return false;
  // Equal text matches before the table is asked, so codes it does not list, such as "und" and
  // "UND", still work.
  if (Lower(a) == Lower(b)) return true;
  const int row = LanguageRow(a);
  return row >= 0 && row == LanguageRow(b);
}

// The result points into the caller's vector, which must outlive it and stay unchanged.
const Track *SelectTrack(const std::vector<Track> &tracks, int stream, const std::string &lang,
                         const std::string &input, std::string *error) {
  if (tracks.empty()) {
    *error = input + ": no subtitle stream";
    return nullptr;
  }
  // A language takes precedence over the stream number. The list for the error grows during the
  // search, for example "eng, -, fre" with "-" for a track that names none.
  if (!lang.empty()) {
    std::string have;
    for (const Track &t : tracks) {
      if (SameLanguage(t.language, lang)) return &t;
      have += (have.empty() ? "" : ", ") + (t.language.empty() ? std::string("-") : t.language);
    }
    *error = input + ": no subtitle stream in language " + lang + " (it has " + have + ")";
    return nullptr;
  }
  if (stream < 0 || stream >= static_cast<int>(tracks.size())) {
    *error = input + ": no subtitle stream " + std::to_string(stream) + " (it has " +
             std::to_string(tracks.size()) + ")";
    return nullptr;
  }
  return &tracks[static_cast<size_t>(stream)];
}

namespace {

// Digits at @p *at (at most 9 of them, so no sum can overflow); false
// when there is none.
bool Digits(const std::string &text, size_t *at, int64_t *value, int *count) {
  const size_t start = *at;
  *value = 0;
  while (*at < text.size() && isdigit(static_cast<unsigned char>(text[*at]))) {
    // A tenth digit refuses the whole number; it is not left over for the caller to take as a
    // unit.
    if (*at - start == 9) return false;
    *value = *value * 10 + (text[(*at)++] - '0');
  }
  *count = static_cast<int>(*at - start);
  return *count > 0;
}

}  // namespace

// Nothing is written to the result unless the whole text parses. A sign fails, since each field
// must start with a digit.
bool ParseTime(const std::string &text, int64_t *ms) {
  // Whole fields split by ':' (hours, minutes, seconds), the last one with
  // an optional fraction after '.' or ',' (SubRip writes a comma), and,
  // for a single field, an optional unit.
  int64_t fields[3] = {0, 0, 0};
  int count = 0, digits = 0;
  size_t at = 0;
  int64_t fraction = 0;
  int fraction_digits = 0;
  while (true) {
    // The count is tested first, which keeps the index inside the array when a third ':' leads
    // back here. "1:" fails too, as no digit follows.
    if (count == 3 || !Digits(text, &at, &fields[count], &digits)) return false;
    ++count;
    if (at < text.size() && text[at] == ':') {
      ++at;
      continue;
    }
    break;
  }
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    ++at;
    if (!Digits(text, &at, &fraction, &fraction_digits)) return false;
  }
  // The rest must be a unit to the letter: "10 s" fails on its blank, and no rest at all means
  // seconds.
  const std::string unit = text.substr(at);
  int64_t unit_ms = 1000;
  if (!unit.empty()) {
    if (count > 1) return false;  // "1:30s" says its unit twice
    if (unit == "ms")
      unit_ms = 1;
    else if (unit == "s")
      unit_ms = 1000;
    else if (unit == "min")
      unit_ms = 60000;
    else if (unit == "h")
      unit_ms = 3600000;
    else
      return false;
  }
  int64_t whole = 0;
  // Each step moves the earlier fields up by 60: "1:02:03" goes 1, 62, 3723. The first field has
  // no such limit, so "90:00" is 5400 seconds.
  for (int i = 0; i < count; ++i) {
    // Minutes and seconds after the first field stay below 60.
    if (i > 0 && fields[i] >= 60) return false;
    whole = whole * 60 + fields[i];
  }
  int64_t scale = 1;
  // "1.5min" has fraction 5 and scale 10: 60000 + 5 * 60000 / 10 = 90000. "0.0019" gives 19 * 1000
  // / 10000, cut to 1 ms.
  for (int i = 0; i < fraction_digits; ++i) scale *= 10;
  // Below the millisecond the time is cut, not rounded, as before.
  *ms = whole * unit_ms + fraction * unit_ms / scale;
  return true;
}

}  // namespace tool
