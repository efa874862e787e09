#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "commands.h"
#include "input.h"
#include "ocr_engine.h"
#include "progress.h"

namespace conv {

const char kOcrUsage[] =
    "usage: subdec ocr FILE -o OUT.srt [--lang L] [--stream N] [--forced-only]\n"
    "                  [--mark-forced] [--start T] [--end T] [--threads N] [--force]\n"
    "                  [--quiet] [-v]\n"
    "\n"
    "Reads the text of a bitmap subtitle track (PGS, VobSub, DVB) with Tesseract and\n"
    "writes it as SubRip: one cue per picture, its lines kept, italics as <i>.\n"
    "  --lang L       OCR language: eng, fra, deu, ... or several as eng+fra (default:\n"
    "                 the track's language, else eng); also picks the stream\n"
    "  --stream N     the subtitle stream\n"
    "  --forced-only  only forced pictures\n"
    "  --mark-forced  start the text of forced pictures with \"[forced] \"\n"
    "  --threads N    pictures read at once (default: every core)\n"
    "  --force        replace OUT.srt if it exists\n";

namespace {

int Usage(const std::string &problem) {
  fprintf(stderr, "subdec ocr: %s\n%s", problem.c_str(), kOcrUsage);
  return 2;
}

int Fail(const std::string &message) {
  fprintf(stderr, "subdec ocr: %s\n", message.c_str());
  return 1;
}

std::string SrtTime(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[32];
  snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
           static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
           static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace

int RunOcr(const std::vector<std::string> &args) {
  InputOptions in;
  std::string out, lang;
  bool force = false, mark_forced = false;
  int threads = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&](std::string *v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      fputs(kOcrUsage, stdout);
      return 0;
    } else if (a == "-o") {
      if (!value(&out) || out.empty()) return Usage("-o needs an output file");
    } else if (a == "--lang") {
      if (!value(&lang) || lang.empty()) return Usage("--lang needs a language");
    } else if (a == "--stream" || a == "--threads") {
      char *end = nullptr;
      if (!value(&v)) return Usage(a + " needs a number");
      const long n = strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || n < 0 || n > 100000)
        return Usage(a + " needs a number");
      (a == "--stream" ? in.stream : threads) = static_cast<int>(n);
    } else if (a == "--start" || a == "--end") {
      int64_t ms = 0;
      if (!value(&v) || !ParseTime(v, &ms)) return Usage(a + " needs a time");
      (a == "--start" ? in.captions.start_ms : in.captions.end_ms) = ms;
    } else if (a == "--shift") {
      const bool minus = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] == '-';
      int64_t ms = 0;
      if (!value(&v) || !ParseTime(minus ? v.substr(1) : v, &ms))
        return Usage("--shift needs a time");
      in.captions.shift_ms = minus ? -ms : ms;
    } else if (a == "--forced-only") {
      in.captions.forced_only = true;
    } else if (a == "--mark-forced") {
      mark_forced = true;
    } else if (a == "--force" || a == "-y") {
      force = true;
    } else if (a == "--quiet" || a == "-q") {
      in.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      in.verbose = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage("unknown option " + a);
    } else if (!in.file.empty()) {
      return Usage("ocr takes one FILE");
    } else {
      in.file = a;
    }
  }
  if (in.file.empty()) return Usage("ocr needs a FILE");
  if (out.empty()) return Usage("ocr needs -o OUT.srt");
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
  if (!LoadCaptions(in, &track, &stream, &notes, &error)) return Fail(error);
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
              bar.Update(static_cast<int64_t>(a), static_cast<int64_t>(b));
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
    srt += std::to_string(++cues) + "\n" + SrtTime(c.start_ms) + " --> " + SrtTime(c.end_ms) +
           "\n" + text + "\n\n";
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
