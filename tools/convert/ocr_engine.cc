// SPDX-License-Identifier: BSD-2-Clause
#include "ocr_engine.h"

#include <sys/stat.h>
#include <tesseract/baseapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ocr_prepare.h"
#include "tools/subdec/stop_signal.h"

namespace conv {

namespace {

// Every language Debian packages Tesseract data for (tesseract-ocr-<code>,
// '_' written '-' in the package name).
const char *const kLanguages[] = {
    "afr",      "amh",     "ara",          "asm",     "aze",          "aze_cyrl", "bel",
    "ben",      "bod",     "bos",          "bre",     "bul",          "cat",      "ceb",
    "ces",      "chi_sim", "chi_sim_vert", "chi_tra", "chi_tra_vert", "chr",      "cos",
    "cym",      "dan",     "deu",          "div",     "dzo",          "ell",      "eng",
    "enm",      "epo",     "est",          "eus",     "fao",          "fas",      "fil",
    "fin",      "fra",     "frk",          "frm",     "fry",          "gla",      "gle",
    "glg",      "grc",     "guj",          "hat",     "heb",          "hin",      "hrv",
    "hun",      "hye",     "iku",          "ind",     "isl",          "ita",      "ita_old",
    "jav",      "jpn",     "jpn_vert",     "kan",     "kat",          "kat_old",  "kaz",
    "khm",      "kir",     "kmr",          "kor",     "kor_vert",     "lao",      "lat",
    "lav",      "lit",     "ltz",          "mal",     "mar",          "mkd",      "mlt",
    "mon",      "mri",     "msa",          "mya",     "nep",          "nld",      "nor",
    "oci",      "ori",     "pan",          "pol",     "por",          "pus",      "que",
    "ron",      "rus",     "san",          "sin",     "slk",          "slv",      "snd",
    "spa",      "spa_old", "sqi",          "srp",     "srp_latn",     "sun",      "swa",
    "swe",      "syr",     "tam",          "tat",     "tel",          "tgk",      "tha",
    "tir",      "ton",     "tur",          "uig",     "ukr",          "urd",      "uzb",
    "uzb_cyrl", "vie",     "yid",          "yor"};

// Two-letter and bibliographic codes containers use, to Tesseract's.
const char *const kAliases[][2] = {
    {"en", "eng"},      {"fr", "fra"},  {"fre", "fra"}, {"de", "deu"},     {"ger", "deu"},
    {"es", "spa"},      {"it", "ita"},  {"nl", "nld"},  {"dut", "nld"},    {"pt", "por"},
    {"sv", "swe"},      {"da", "dan"},  {"no", "nor"},  {"nb", "nor"},     {"fi", "fin"},
    {"pl", "pol"},      {"ru", "rus"},  {"ja", "jpn"},  {"zh", "chi_sim"}, {"chi", "chi_sim"},
    {"zho", "chi_sim"}, {"ko", "kor"},  {"cs", "ces"},  {"cze", "ces"},    {"hu", "hun"},
    {"tr", "tur"},      {"el", "ell"},  {"gre", "ell"}, {"he", "heb"},     {"ar", "ara"},
    {"ro", "ron"},      {"rum", "ron"}, {"sk", "slk"},  {"slo", "slk"},    {"fa", "fas"},
    {"per", "fas"},     {"uk", "ukr"},  {"hr", "hrv"},  {"sr", "srp"},     {"bg", "bul"},
    {"ca", "cat"},      {"eu", "eus"},  {"baq", "eus"}, {"gl", "glg"},     {"is", "isl"},
    {"ice", "isl"},     {"vi", "vie"},  {"th", "tha"},  {"hi", "hin"},     {"id", "ind"},
    {"ms", "msa"},      {"may", "msa"}};

// Matching is exact and case-sensitive. Tesseract's own codes go first and come back unchanged;
// only then are the aliases tried, so "fre" gives "fra" and "zh" gives "chi_sim". An empty result
// means the code is in neither table.
std::string OneLanguage(const std::string &code) {
  for (const char *l : kLanguages)
    if (code == l) return code;
  for (const auto &a : kAliases)
    if (code == a[0]) return a[1];
  return "";
}

// stat follows symbolic links, so a link to a data file counts, while a folder of that name does
// not.
bool IsFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty parts are kept: "eng++fra" gives "eng", "" and "fra", and an empty string gives one empty
// part. OcrLanguage relies on this to refuse a stray '+'.
std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    const size_t e = s.find(sep, at);
    out.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + 1;
  }
  return out;
}

// What the recogniser gets wrong in subtitle text the same way every time:
// a capital I read as a bar, typographic quotes where the picture has none
// to tell.
std::string Tidy(const std::string &s) {
  static const char *const kSwaps[][2] = {{"|", "I"},
                                          {"\xE2\x80\x9C", "\""},
                                          {"\xE2\x80\x9D", "\""},
                                          {"\xE2\x80\x98", "'"},
                                          {"\xE2\x80\x99", "'"}};
  std::string out = s;
  for (const auto &swap : kSwaps) {
    const std::string from = swap[0], to = swap[1];
    // The search goes on behind the text just put in, so a replacement is not scanned again by the
    // same swap.
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  }
  return out;
}

std::string Trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\n' || s[a] == '\t' || s[a] == '\r')) ++a;
  // Stopping at a keeps the length from going below zero when the text is nothing but blanks.
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\n' || s[b - 1] == '\t' || s[b - 1] == '\r'))
    --b;
  return s.substr(a, b - a);
}

// One Tesseract instance with its language loaded. Each worker owns its own, so no recognition
// state is shared between threads. Init must succeed before Recognise, which uses api_ unchecked.
class Engine {
 public:
  bool Init(const std::string &data_dir, const std::string &language) {
    api_.reset(new tesseract::TessBaseAPI());
    // Quiet: tesseract's own warnings would break the progress line.
    api_->SetVariable("debug_file", "/dev/null");
    // Tesseract takes joined codes such as "eng+fra" itself, and returns non-zero when the data
    // cannot be loaded.
    if (api_->Init(data_dir.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return false;
    // PrepareForOcr already cuts the caption into one picture per text line, so Tesseract need not
    // look for a layout.
    api_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    return true;
  }

  // Lines and italic flags are pushed in pairs, because CueText reads both with the same index. A
  // caption without ink gives no lines, which CueWriter then counts as blank.
  OcrText Recognise(const Caption &caption) {
    OcrText out;
    const PreparedPicture prepared = PrepareForOcr(Flatten(caption));
    for (const TextLine &line : prepared.lines) {
      // One byte per pixel, rows packed without padding, hence the width again as the row stride.
      api_->SetImage(line.image.px.data(), line.image.width, line.image.height, 1,
                     line.image.width);
      // The raw pixels carry no resolution. It has to be set after SetImage, once for each line
      // picture.
      api_->SetSourceResolution(300);
      // GetUTF8Text hands over a new[] buffer that the caller must free, or null on failure, which
      // is taken as an empty line.
      std::unique_ptr<char[]> text(api_->GetUTF8Text());
      std::string t = text ? Trim(text.get()) : "";
      // A line the engine saw as two keeps both, in order.
      for (const std::string &part : Split(t, '\n')) {
        const std::string p = Trim(part);
        // An empty line inside an SRT cue would end it early, so none may reach CueText.
        if (p.empty()) continue;
        out.lines.push_back(Tidy(p));
        out.italic.push_back(line.italic);
      }
    }
    // Drops the last picture and its results but keeps the language loaded for the next caption.
    api_->Clear();
    return out;
  }

  ~Engine() {
    if (api_) api_->End();
  }

 private:
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace

// All or nothing: "fre+en" becomes "fra+eng", but one unknown part makes the whole result empty.
// On success the error string is left alone.
std::string OcrLanguage(const std::string &code, std::string *error) {
  std::string out;
  for (const std::string &part : Split(code, '+')) {
    const std::string l = OneLanguage(part);
    if (l.empty()) {
      *error = "unknown OCR language '" + part +
               "' (use Tesseract's codes, e.g. eng, fra, deu, spa, or several as eng+fra)";
      return "";
    }
    out += (out.empty() ? "" : "+") + l;
  }
  return out;
}

// Folders are tried in order, those from TESSDATA_PREFIX first. One folder must hold every part,
// since Engine::Init gets a single path: eng in one folder and fra in another does not count as
// found.
std::string FindLanguageData(const std::string &language, std::string *error) {
  std::vector<std::string> dirs;
  if (const char *prefix = getenv("TESSDATA_PREFIX")) {
    dirs.push_back(prefix);
    dirs.push_back(std::string(prefix) + "/tessdata");
  }
  for (const char *d :
       {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
        "/usr/share/tessdata", "/usr/local/share/tessdata"})
    dirs.push_back(d);
  const std::vector<std::string> parts = Split(language, '+');
  for (const std::string &dir : dirs) {
    bool all = true;
    for (const std::string &p : parts) all = all && IsFile(dir + "/" + p + ".traineddata");
    if (all) return dir;
  }
  std::string packages, files;
  for (const std::string &p : parts) {
    // For chi_sim the package is tesseract-ocr-chi-sim, while the file keeps its underscore.
    std::string pkg = "tesseract-ocr-" + p;
    for (char &c : pkg)
      if (c == '_') c = '-';
    packages += " " + pkg;
    files += (files.empty() ? "" : ", ") + p + ".traineddata";
  }
  *error = "no Tesseract language data for '" + language + "' (" + files +
           " not found): install it with 'apt-get install" + packages + "'";
  return "";
}

// What the calling thread and the workers share. The mutex guards the queue, the results and the
// counters once workers run; limit and pool are touched by the calling thread alone.
struct OcrPool::State {
  struct Done {
    Caption caption;
    OcrText text;
  };
  std::mutex mutex;
  std::condition_variable work, done_cv;
  std::deque<std::pair<uint64_t, Caption>> todo;
  std::map<uint64_t, Done> done;
  // submitted is the number the next caption gets, handed the number due next at the caller. Their
  // difference is the count in flight: queued, being read, or done and waiting its turn.
  uint64_t submitted = 0, handed = 0;
  size_t limit = 2;
  int starting = 0, failed = 0;
  bool quit = false;
  std::vector<std::thread> pool;
};

OcrPool::OcrPool() : state_(new State) {}

// A worker finishes the picture it is on, and those still queued are dropped. The joins must come
// before the delete, because the workers hold a reference to the state.
OcrPool::~OcrPool() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Set under the lock, so that a worker between testing its condition and falling asleep cannot
    // miss the wake-up.
    state_->quit = true;
  }
  state_->work.notify_all();
  for (std::thread &t : state_->pool) t.join();
  delete state_;
}

bool OcrPool::Start(const std::string &language, const std::string &data_dir, int threads,
                    std::string *error) {
  State &st = *state_;
  threads = std::max(1, threads);
  // Two pictures waiting per worker keep every engine busy while the reader
  // decodes the next one.
  st.limit = static_cast<size_t>(threads) * 3;
  // Set before the first thread exists, as each worker counts it down and the wait below ends at
  // zero.
  st.starting = threads;
  for (int t = 0; t < threads; ++t)
    st.pool.emplace_back([&st, language, data_dir] {
      // Lives on the worker's own stack, and loads before the lock is taken so that the engines
      // load side by side.
      Engine engine;
      const bool ok = engine.Init(data_dir, language);
      std::unique_lock<std::mutex> lock(st.mutex);
      --st.starting;
      if (!ok) ++st.failed;
      st.done_cv.notify_all();
      if (!ok) return;
      while (true) {
        st.work.wait(lock, [&] { return st.quit || !st.todo.empty(); });
        if (st.quit) return;
        std::pair<uint64_t, Caption> job = std::move(st.todo.front());
        st.todo.pop_front();
        // Recognition is the slow part; without the lock, other workers can take jobs and the
        // caller can queue more meanwhile.
        lock.unlock();
        State::Done d;
        // After a stop request the picture passes through unread, which empties the workers' hands
        // quickly. HandOn returns false by then, so the missing text is not written as a result.
        if (!tool::StopRequested()) d.text = engine.Recognise(job.second);
        // A finished caption may wait long behind a slower earlier one, so only its times and
        // flags are kept, not its pixels.
        job.second.regions.clear();
        job.second.regions.shrink_to_fit();
        d.caption = std::move(job.second);
        lock.lock();
        st.done.emplace(job.first, std::move(d));
        st.done_cv.notify_all();
      }
    });
  std::unique_lock<std::mutex> lock(st.mutex);
  st.done_cv.wait(lock, [&] { return st.starting == 0; });
  // One failed engine fails the whole start. Workers that did load stay asleep until the
  // destructor ends them.
  if (st.failed > 0) {
    *error = "Tesseract could not load '" + language + "' from " + data_dir;
    return false;
  }
  return true;
}

// Runs ready on the calling thread for each result whose turn has come. With all set it goes on
// until nothing is in flight, otherwise until there is room for one more caption.
bool OcrPool::HandOn(const Ready &ready, bool all) {
  State &st = *state_;
  std::unique_lock<std::mutex> lock(st.mutex);
  while (true) {
    if (tool::StopRequested()) return false;
    // Only the next number due is looked up: if 1 and 2 are done while 0 is still being read, both
    // wait for 0.
    auto it = st.done.find(st.handed);
    if (it != st.done.end()) {
      State::Done d = std::move(it->second);
      st.done.erase(it);
      ++st.handed;
      // ready writes cues to a file, so the workers are not held up by it. The result is already
      // removed and counted, and a refusal does not bring it back.
      lock.unlock();
      if (!ready(d.caption, d.text)) return false;
      lock.lock();
      continue;
    }
    // With four workers the limit is 12: at 20 submitted and 8 handed on it waits, at 9 handed on
    // it returns.
    const bool wait = all ? st.handed < st.submitted : st.submitted - st.handed >= st.limit;
    if (!wait) return true;
    // Woken by each finished picture, and often enough to see a signal.
    st.done_cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

bool OcrPool::Submit(Caption &&caption, const Ready &ready) {
  // Room is made before queueing, so the count in flight never passes the limit as long as one
  // thread submits.
  if (!HandOn(ready, false)) return false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->todo.emplace_back(state_->submitted++, std::move(caption));
  }
  state_->work.notify_one();
  return true;
}

// With nothing in flight this returns true at once, unless a stop was requested.
bool OcrPool::Drain(const Ready &ready) { return HandOn(ready, true); }

// No newline follows the last line; CueWriter adds the blank line that ends the cue. No lines give
// an empty string.
std::string CueText(const OcrText &text) {
  std::string out;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (i) out += "\n";
    out += text.italic[i] ? "<i>" + text.lines[i] + "</i>" : text.lines[i];
  }
  return out;
}

}  // namespace conv
