// SPDX-License-Identifier: BSD-2-Clause
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "command_common.h"
#include "ocr_engine.h"
#include "tools/subdec/convert_commands.h"
#include "tools/subdec/progress.h"
#include "tools/subdec/text_format.h"

namespace conv {

namespace {

int Usage(const std::string &problem) { return UsageError("ocr", problem); }
int Fail(const std::string &message) { return Failure("ocr", message); }

// Tesseract runs parts of each recognition on OpenMP threads. With one
// engine per core already busy that only adds threads that spin against each
// other (a loaded machine read one line in seconds instead of 0.1 s). OpenMP
// reads its limit from the environment when the program loads, so the
// program starts itself again once with the limit set.
void LimitOpenMp() {
  if (getenv("OMP_THREAD_LIMIT") != nullptr) return;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> parts;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    parts.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (parts.empty()) return;
  std::vector<char *> argv;
  for (std::string &p : parts) argv.push_back(&p[0]);
  argv.push_back(nullptr);
  setenv("OMP_THREAD_LIMIT", "1", 1);
  setenv("OMP_WAIT_POLICY", "passive", 0);
  execv("/proc/self/exe", argv.data());
  // Could not start again: go on with OpenMP as it is.
}

}  // namespace

int RunOcr(const tool::ParsedArgs &args) {
  LimitOpenMp();
  ReadOptions in;
  std::string problem;
  if (!ReadCommon(args, &in, &problem)) return Usage(problem);
  const std::string out = args.Get("--output");
  if (out.empty()) return Usage("needs -o OUT.srt");
  const std::string lang = args.Get("--lang");
  if (args.Has("--lang") && lang.empty()) return Usage("--lang needs a language");
  const bool force = args.Has("--force"), mark_forced = args.Has("--mark-forced");
  int threads = 0;
  if (args.Has("--threads")) {
    char *end = nullptr;
    const std::string v = args.Get("--threads");
    const long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || n < 1 || n > 1024) return Usage("--threads needs a count");
    threads = static_cast<int>(n);
  }
  std::string error;
  std::string language;
  if (!lang.empty()) {
    language = OcrLanguage(lang, &error);
    if (language.empty()) return Usage(error);
    in.language = language;
  }
  if (!CheckTarget(out, force, &error)) return Fail(error);
  std::string data_dir;
  if (!language.empty()) {
    data_dir = FindLanguageData(language, &error);
    if (data_dir.empty()) return Fail(error);
  }

  CaptionTrack track;
  std::vector<std::string> notes;
  int stream = 0;
  if (!ReadCaptions(in, &track, &stream, &notes, &error)) return Fail(error);
  if (language.empty()) {
    // The track's own language when Tesseract knows it, English otherwise.
    std::string ignored;
    language = track.language.empty() || track.language == "und"
                   ? "eng"
                   : OcrLanguage(track.language, &ignored);
    if (language.empty()) {
      notes.push_back("no OCR language for the track's '" + track.language + "': using eng");
      language = "eng";
    }
    data_dir = FindLanguageData(language, &error);
    if (data_dir.empty()) return Fail(error + " (or name another with --lang)");
  }

  std::vector<OcrText> texts;
  {
    tool::Progress bar(ProgressWanted(in.quiet), "reading text");
    if (!RecogniseTrack(
            track, language, data_dir, threads,
            [&](size_t a, size_t b) {
              bar.Update(static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(a));
            },
            &texts, &error))
      return Fail(error);
  }

  std::string srt;
  int cues = 0, blank = 0;
  for (size_t i = 0; i < track.captions.size(); ++i) {
    const Caption &c = track.captions[i];
    std::string text = CueText(texts[i]);
    if (text.empty()) {
      // An empty cue would end the file for many readers.
      ++blank;
      continue;
    }
    if (mark_forced && c.forced) text = "[forced] " + text;
    srt += std::to_string(++cues) + "\n" + tool::SrtTime(c.start_ms) + " --> " +
           tool::SrtTime(c.end_ms) + "\n" + text + "\n\n";
  }
  if (blank > 0) notes.push_back(std::to_string(blank) + " picture(s) gave no text: left out");
  AtomicFiles files;
  if (!files.Write(out, srt, &error) || !files.Commit(&error)) return Fail(error);
  if (!in.quiet) {
    for (const std::string &n : notes) fprintf(stderr, "subdec ocr: note: %s\n", n.c_str());
    fprintf(stderr, "subdec ocr: %s stream %d -> %s: %d cues from %zu pictures (%s)\n",
            in.file.c_str(), stream, out.c_str(), cues, track.captions.size(), language.c_str());
  }
  return 0;
}

}  // namespace conv
