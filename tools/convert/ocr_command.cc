// SPDX-License-Identifier: BSD-2-Clause
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "command_common.h"
#include "ocr_engine.h"
#include "tools/subdec/convert_commands.h"
#include "tools/subdec/stop_signal.h"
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

// Cues as a viewer reads them: a picture whose text is the running cue's,
// shown again within a moment (a page re-sent, a fade in steps), makes the
// running cue longer; each cue is written once its successor is known.
class CueWriter {
 public:
  CueWriter(AtomicFiles *files, FILE *f, bool mark_forced, int64_t gap_ms)
      : files_(files), f_(f), mark_forced_(mark_forced), gap_ms_(gap_ms) {}
  bool Add(const Caption &c, const OcrText &t, std::string *error) {
    std::string text = CueText(t);
    if (text.empty()) {
      // An empty cue would end the file for many readers.
      ++blank;
      return true;
    }
    if (mark_forced_ && c.forced) text = "[forced] " + text;
    if (has_ && text == text_ && c.start_ms >= end_ && c.start_ms - end_ <= gap_ms_) {
      end_ = std::max(end_, c.end_ms);
      ++merged;
      return true;
    }
    if (!Flush(error)) return false;
    has_ = true;
    text_ = text;
    start_ = c.start_ms;
    end_ = c.end_ms;
    return true;
  }
  bool Flush(std::string *error) {
    if (!has_) return true;
    has_ = false;
    const std::string cue = std::to_string(++cues) + "\n" + tool::SrtTime(start_) + " --> " +
                            tool::SrtTime(end_) + "\n" + text_ + "\n\n";
    return files_->Put(f_, cue.data(), cue.size(), error);
  }
  int cues = 0, blank = 0, merged = 0;

 private:
  AtomicFiles *files_;
  FILE *f_;
  bool mark_forced_;
  int64_t gap_ms_;
  bool has_ = false;
  std::string text_;
  int64_t start_ = 0, end_ = 0;
};

class OcrOut : public CaptionSink {
 public:
  OcrOut(OcrPool *pool, CueWriter *cues) : pool_(pool), cues_(cues) {
    ready = [this](const Caption &c, const OcrText &t) {
      ++pictures;
      return cues_->Add(c, t, &error_);
    };
  }
  bool Take(Caption &&c) override { return pool_->Submit(std::move(c), ready); }
  OcrPool::Ready ready;
  size_t pictures = 0;

 private:
  OcrPool *pool_;
  CueWriter *cues_;
};

}  // namespace

int RunOcr(const tool::ParsedArgs &args) {
  LimitOpenMp();
  ReadOptions in;
  std::string problem;
  if (!ReadCommon(args, &in, &problem)) return Usage(problem);
  const std::string out = args.Get("--output");
  if (out.empty()) return Usage("needs -o OUT.srt (or -o - for standard output)");
  in.language = args.Get("--lang");
  if (args.Has("--lang") && in.language.empty()) return Usage("--lang needs a language");
  if (args.Has("--stream") && args.Has("--lang"))
    return Usage("--stream and --lang exclude each other");
  const std::string ocr_lang = args.Get("--ocr-lang");
  if (args.Has("--ocr-lang") && ocr_lang.empty()) return Usage("--ocr-lang needs a language");
  const bool force = args.Has("--force"), mark_forced = args.Has("--mark-forced");
  int threads = 0;
  if (!ThreadCount(args, &threads, &problem)) return Usage(problem);
  std::string error;
  std::string language;
  if (!ocr_lang.empty()) {
    language = OcrLanguage(ocr_lang, &error);
    if (language.empty()) return Usage(error);
  } else if (!in.language.empty()) {
    // The stream asked for is in this language: read it with that.
    language = OcrLanguage(in.language, &error);
    if (language.empty()) return Usage(error + "; --ocr-lang names the OCR language apart");
  }
  if (!CheckTarget(out, force, &error)) return Fail(error);
  std::string data_dir;
  if (!language.empty()) {
    data_dir = FindLanguageData(language, &error);
    if (data_dir.empty()) return Fail(error);
  }

  // The stream's language is known once the file is open; the engines start
  // with the first picture.
  std::vector<std::string> notes;
  AtomicFiles files;
  FILE *f = files.Start(out, &error);
  if (f == nullptr) return Fail(error);
  OcrPool pool;
  CueWriter cues(&files, f, mark_forced, in.captions.resend_gap_ms);
  OcrOut sink(&pool, &cues);
  CaptionTrack info;
  bool started = false;
  std::string start_error;
  struct Starter : CaptionSink {
    std::function<bool(Caption &&)> take;
    bool Take(Caption &&c) override { return take(std::move(c)); }
  } starter;
  starter.take = [&](Caption &&c) {
    if (!started) {
      started = true;
      if (language.empty()) {
        // The track's own language when Tesseract knows it, English otherwise.
        std::string ignored;
        language = info.language.empty() || info.language == "und"
                       ? "eng"
                       : OcrLanguage(info.language, &ignored);
        if (language.empty()) {
          notes.push_back("no OCR language for the track's '" + info.language +
                          "': using eng (--ocr-lang names another)");
          language = "eng";
        }
        data_dir = FindLanguageData(language, &start_error);
        if (data_dir.empty()) {
          start_error += " (or name another with --ocr-lang)";
          return false;
        }
      }
      if (!pool.Start(language, data_dir, threads, &start_error)) return false;
    }
    if (!sink.Take(std::move(c))) {
      start_error = sink.error();
      return false;
    }
    return true;
  };
  int stream = 0;
  if (!StreamCaptions(in, &starter, &info, &stream, &notes, &error))
    return Stopped(start_error.empty() ? error : start_error, "ocr");
  if (!pool.Drain(sink.ready) || !cues.Flush(&error)) {
    if (!sink.error().empty()) error = sink.error();
    return Stopped(error, "ocr");
  }
  if (!files.Close(f, &error)) return Fail(error);
  if (tool::StopRequested()) return Stopped(tool::StopText(), "ocr");
  if (!files.Commit(&error)) return Fail(error);
  if (cues.blank > 0)
    notes.push_back(std::to_string(cues.blank) + " picture(s) gave no text: left out");
  if (cues.merged > 0)
    notes.push_back(std::to_string(cues.merged) +
                    " picture(s) repeating the cue before within a moment: that cue made longer");
  if (!in.quiet) {
    for (const std::string &n : notes) fprintf(stderr, "subdec ocr: note: %s\n", n.c_str());
    fprintf(stderr, "subdec ocr: %s stream %d -> %s: %d cues from %zu pictures (%s, %d thread%s)\n",
            in.file.c_str(), stream, out == "-" ? "standard output" : out.c_str(), cues.cues,
            sink.pictures, language.c_str(), threads, threads == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace conv
