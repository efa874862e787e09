// SPDX-License-Identifier: BSD-2-Clause
#include "cli_help.h"

#include <cstring>

#include "cli_options.h"
#include "convert_commands.h"
#include "subdec/version.h"

namespace tool {

namespace {

// Holds the table of subcommands and turns it into everything that describes or reads a command
// line. MakeCommands builds the table once, behind Commands(), and the help pages, the man page,
// the bash completion and ParseArgs work from its entries, so an option added to the table reaches
// them together. Spellings splits an option's names for both the parser and the completion, while
// Wrap lays out terminal text and Roff escapes man page text. The generators return strings and
// print nothing; ParseArgs reports through its output arguments.
std::vector<CommandDoc> MakeCommands() {
  std::vector<CommandDoc> commands;
  // The strings follow the field order of CommandDoc. The summary carries no final full stop,
  // because CommandHelp and ManPage add one. An option's arg is more than a label: CompleteValue
  // compares it with fixed words such as DIR and FILE to choose what bash offers.
  commands.push_back(
      {"info",
       "[--json | -of json] [-q] FILE...",
       "list the subtitle streams of each file",
       "For every subtitle stream: its number (what --stream takes), the container's stream "
       "index, codec, language, TS PID, default and forced disposition, canvas and video size, "
       "packet count and first and last time. A DVB PID carrying several services is listed "
       "once per service. FILE - reads standard input.",
       {{"--json", nullptr,
         "print, per FILE, one JSON document shaped as ffprobe -of json -show_streams prints "
         "it: {\"streams\": [...]} with index, id (the TS PID), codec_name, codec_long_name, "
         "codec_type, width and height where known, start_time (seconds, a string), "
         "nb_read_packets, disposition {default, forced} and tags {language}, and subdec's own "
         "fields under \"subdec\" (stream, family, pid, composition_page, ancillary_page, "
         "packets, forced_pictures, first_ms, last_ms, video_width, video_height); a value the "
         "file does not give is left out"},
        {"-of, -print_format, --output-format", "FORMAT",
         "json (as --json; json=compact=1 on one line) or default (the list above), as "
         "ffprobe takes it"},
        kOptQuiet,
        kOptLogLevel,
        kOptHelp}});
  // The details are split into paragraphs at each blank line, and CommandHelp wraps them itself,
  // so the literals need no line breaks within a paragraph. The order of the options here is the
  // order in which the help and the man page show them.
  commands.push_back(
      {"decode",
       "FILE [--stream N | --lang LANG] [-o DIR] [options]",
       "decode one subtitle stream into pictures, a timeline and a review page",
       "Writes into DIR one RGBA PNG per picture (an event may hold several, each with its own "
       "position) with a small thumbnail beside large ones, events.json (times, positions, "
       "sizes, forced flags, the decoder's result and log lines per event), index.html (open it "
       "in a browser: one event at a time, thumbnails, arrow keys) and, for ASS/SSA, "
       "subtitles.srt (italic, bold, underline and line breaks kept). Pictures are written as "
       "they are decoded, so memory stays small whatever the file's length.\n\n"
       "DIR must be missing, empty or an earlier subdec output, which is replaced as a whole "
       "(-n keeps it and stops instead); the new output is built beside it and renamed into "
       "place, so DIR never holds a mix of two runs, nor a half-written one. A folder that "
       "holds anything subdec did not write is never emptied, not even with -y: the command "
       "stops before any work and names what is there.\n\n"
       "A .sub file is read with the .idx beside it (its palette and size). FILE - reads "
       "standard input. A DVD stream without a palette of its own (a .sub alone or from "
       "standard input, an .mpg or .vob, an .idx without a palette: line) is drawn with the "
       "decoder's default colours unless --palette gives them; events.json says under "
       "track.palette which was used.\n\n"
       "PGS and DVB palettes are Y'CbCr: they are turned into RGB with the matrix and range "
       "--matrix and --range choose (by default BT.709 for PGS above 576 lines, BT.601 "
       "otherwise, limited range), which only the video's own colour space decides; each "
       "event's colour_space in events.json says what its palette was converted with. DVD "
       "and ASS colours are RGB already: the two options are refused for them (exit 1), "
       "as for --legacy, whose entry points have no such choice.\n\n"
       "Each event says whether its data was damaged (what could be decoded is shown), each "
       "picture the canvas its position is on (the DVB display definition, the PGS video "
       "size, the DVD .idx size: line, else 720x480 or 720x576 as the file's video is NTSC "
       "or PAL, else the decoder's default) and a PGS event the video's frame "
       "rate; the review page draws every event on its own canvas (with the video's pixel "
       "shape when the canvas is the video's picture, as for a DVD track beside 16:9 video) "
       "and marks the damaged ones in red.\n\n"
       "Exit status: 0 when something was decoded (damaged packets are counted in a "
       "warning), 1 when the file yields no subtitle or every packet failed, or on any other "
       "failure (one line on stderr), 2 for bad usage, 130 when interrupted.",
       {{"-s, --stream", "N", "decode stream N as `subdec info` numbers them (default 0)"},
        {"-l, --lang", "LANG",
         "decode the first stream in language LANG (ISO 639: fra, fre and fr are one)"},
        {"-o, --output", "DIR", "the output folder (default ./subdec-out)"},
        kOptReplace,
        kOptNoReplace,
        {"--no-images", nullptr, "write no PNG files, only the timeline and the page"},
        {"--forced-only", nullptr,
         "keep only forced pictures (PGS forced objects, DVD forced sub-pictures)"},
        {"--start", "TIME",
         "keep events shown at or after TIME (S, M:S, H:M:S, with . or , before the "
         "milliseconds; or 10.5s, 500ms, 2min); times stay those of the file"},
        {"--end", "TIME", "keep events that start before TIME; reading stops there"},
        {"--legacy", nullptr,
         "drive the family's first-generation entry point, to compare the two"},
        {"--palette", "FILE|LIST",
         "DVD sub-pictures: the 16 colours to draw with, over the stream's own: an .idx (its "
         "palette: line), a DVD VTS IFO (the first program chain's colours) or 16 RRGGBB "
         "separated by commas"},
        kOptMatrix,
        kOptRange,
        kOptQuiet,
        kOptVerbose,
        kOptLogLevel,
        kOptHelp}});
  // Commands added through this call land in the same table, after the two above, so they are
  // listed, completed and found in the same way.
  conv::AddConvertCommands(&commands);
  return commands;
}

// The exit status of every command, for the man page.
const char *const kExitStatus[][2] = {
    {"0",
     "done: something was decoded or written (damaged packets and a cut input are counted "
     "in warnings)"},
    {"1",
     "nothing came out (no subtitle stream, a codec subdec cannot decode, every packet "
     "failed, nothing left by the filters) or any other failure: one line on stderr says "
     "which"},
    {"2",
     "bad usage: an unknown option, a value that is not one, options that exclude each "
     "other"},
    {"130", "interrupted (Ctrl-C): the output is left as it was"},
};

// Each pair is the command line first and its explanation second; ManPage prints them the other
// way round.
const char *const kExamples[][2] = {
    {"subdec info --json movie.mkv",
     "The subtitle streams, shaped as ffprobe -of json prints them."},
    {"subdec decode movie.mkv --lang fra -o fra -y",
     "The French track into fra/ (PNG files, events.json, index.html), replacing an earlier "
     "output there."},
    {"subdec decode movie.ts --stream 1 --start 10:00 --end 12:30,500 -o part",
     "Stream 1 between 10 min and 12 min 30.5 s."},
    {"subdec decode movie.sup --forced-only -loglevel warning",
     "The forced pictures only, printing nothing but warnings and errors."},
    {"subdec convert movie.ts -o movie.sup", "A DVB track into a PGS stream."},
    {"subdec ocr movie.sup --lang eng -o movie.srt", "The text of a PGS track, read by Tesseract."},
};

// "-o, --output" -> {"-o", "--output"}
std::vector<std::string> Spellings(const char *names) {
  // Spaces before a spelling are removed and empty pieces are dropped, so a stray comma does no
  // harm. "-of, -print_format, --output-format" gives three entries in that order.
  std::vector<std::string> out;
  std::string all = names;
  size_t start = 0;
  while (start < all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    std::string one = all.substr(start, comma - start);
    while (!one.empty() && one[0] == ' ') one.erase(0, 1);
    if (!one.empty()) out.push_back(one);
    start = comma + 1;
  }
  return out;
}

// The last spelling is the name under which ParseArgs stores the option, so "-s, --stream" is kept
// as "--stream". Adding an alias at the end of the names would change the key that callers must
// look up. The names must hold at least one spelling, since back() on an empty vector is
// undefined.
std::string Key(const OptionDoc &option) { return Spellings(option.names).back(); }

// Plain text wrapped at @p width after @p indent spaces.
std::string Wrap(const std::string &text, size_t indent, size_t width) {
  // Words are gathered into a line until the next one would pass the width, which counts the
  // indent too: indent 24 and width 80 leave 56 columns of text. Every line that comes out ends in
  // a newline, and empty text gives an empty string.
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    std::string word = text.substr(start, space - start);
    start = space + 1;
    // A word too long for the width is not cut; it gets a line of its own that runs over. The
    // check for an empty line keeps such a word from first producing a blank line.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

std::string OptionLabel(const OptionDoc &option) {
  std::string label = option.names;
  if (option.arg) label += std::string(" ") + option.arg;
  return label;
}

// roff needs its backslashes doubled and a leading dot or quote escaped.
std::string Roff(const std::string &text) {
  // Backslashes become \e, which roff prints as a backslash, and hyphens become \- so that option
  // names keep a plain minus sign that can be searched and copied.
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // The \& prints nothing but stops roff from taking the line as a request. Only the start of the
  // text is checked, so a text passed here must not hold a later line that begins with a dot or a
  // quote.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

const std::vector<CommandDoc> &Commands() {
  // Built on the first call and never changed afterwards, so references and the pointers from
  // FindCommand stay valid while the program runs.
  static const std::vector<CommandDoc> commands = MakeCommands();
  return commands;
}

const CommandDoc *FindCommand(const std::string &name) {
  // The name must match in full; abbreviations are not accepted, and an unknown name gives
  // nullptr.
  for (const CommandDoc &c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

std::string ProgramVersion() { return SUBDEC_VERSION_STRING; }

std::string LibraryVersion() {
  // The number packs three parts in steps of a thousand: 1002003 becomes "1.2.3".
  const int32_t v = SubdecVersion();
  return std::to_string(v / 1000000) + "." + std::to_string(v / 1000 % 1000) + "." +
         std::to_string(v % 1000);
}

std::string MainHelp() {
  std::string h =
      "usage: subdec COMMAND [options] FILE...\n       subdec COMMAND --help\n"
      "       subdec --version\n\n"
      "Decodes the subtitle tracks of real files (DVB, PGS, DVD/VobSub, ASS/SSA) with\n"
      "libsubdec, as a player drives it.\n\ncommands:\n";
  for (const CommandDoc &c : Commands()) {
    std::string name = c.name;
    // Summaries line up in one column: "info" gets five spaces and "decode" three. A name of nine
    // or more characters still gets one space, so it never runs into its summary.
    h += "  " + name + std::string(name.size() < 9 ? 9 - name.size() : 1, ' ') + c.summary + "\n";
  }
  return h;
}

std::string CommandHelp(const CommandDoc &c) {
  std::string h =
      std::string("usage: subdec ") + c.name + " " + c.synopsis + "\n\n" + c.summary + ".\n\n";
  std::string details = c.details;
  size_t start = 0;
  // Each paragraph is wrapped separately and followed by an empty line. When no further blank line
  // is found, end is the text's size, and start then moves past it, which ends the loop.
  while (start < details.size()) {
    size_t end = details.find("\n\n", start);
    if (end == std::string::npos) end = details.size();
    h += Wrap(details.substr(start, end - start), 0, 80) + "\n";
    start = end + 2;
  }
  h += "options:\n";
  for (const OptionDoc &o : c.options) {
    std::string label = "  " + OptionLabel(o);
    // The help is wrapped as if it had the right-hand column to itself, with 24 spaces before
    // every line.
    std::string text = Wrap(o.help, 24, 80);
    // A short label takes the place of the first line's indent, which substr(24) cuts off: "  -o,
    // --output DIR" has 18 characters and gets six spaces. At least two spaces always remain; a
    // longer label goes on its own line above. An option's help must not be empty, because Wrap
    // would then return nothing and substr(24) would throw.
    if (label.size() < 23)
      h += label + std::string(24 - label.size(), ' ') + text.substr(24);
    else
      h += label + "\n" + text;
  }
  return h;
}

std::string ManPage() {
  // Roff markup is written straight into the string, while descriptive text from the tables goes
  // through Roff() first. Escaping the finished page instead would destroy the markup. Command
  // names are inserted as they are, so they must hold nothing that roff treats specially.
  std::string m = ".TH SUBDEC 1 \"\" \"subdec " + ProgramVersion() +
                  "\" \"User Commands\"\n.SH NAME\nsubdec \\- decode subtitle tracks "
                  "(DVB, PGS, DVD/VobSub, ASS/SSA) with libsubdec\n.SH SYNOPSIS\n";
  for (const CommandDoc &c : Commands())
    m += ".B subdec " + std::string(c.name) + "\n" + Roff(c.synopsis) + "\n.br\n";
  m += ".B subdec\n\\-\\-version\n.SH DESCRIPTION\n" +
       Roff(
           "subdec reads subtitle streams out of any container FFmpeg's libavformat knows "
           "and decodes them with libsubdec, driving the library as a player does.") +
       "\n.SH COMMANDS\n";
  for (const CommandDoc &c : Commands()) {
    m += ".SS " + std::string(c.name) + "\n" + Roff(c.summary) + ".\n";
    // The same split at blank lines as in CommandHelp, but without Wrap, since roff fills the
    // lines itself. Cutting here also means that each paragraph's first character gets Roff's
    // check for a leading dot.
    std::string details = c.details;
    size_t start = 0;
    while (start < details.size()) {
      size_t end = details.find("\n\n", start);
      if (end == std::string::npos) end = details.size();
      m += ".PP\n" + Roff(details.substr(start, end - start)) + "\n";
      start = end + 2;
    }
    for (const OptionDoc &o : c.options) {
      // After .TP the next line is the hanging tag and what follows is its body, so the names and
      // the argument must stay on one line, with the newline only before the help. The argument is
      // set in italics by \fI and \fR.
      m += ".TP\n.B " + Roff(o.names);
      if (o.arg) m += " \\fI" + Roff(o.arg) + "\\fR";
      m += "\n" + Roff(o.help) + "\n";
    }
  }
  m += ".SH EXIT STATUS\n";
  for (const auto &status : kExitStatus)
    m += ".TP\n.B " + std::string(status[0]) + "\n" + Roff(status[1]) + "\n";
  m += ".SH ENVIRONMENT\n.TP\n.B SUBDEC_LOG_LEVEL\n" +
       Roff(
           "what the library logs at all, whatever -v or -q say: 0 nothing, 2 errors, 3 "
           "errors and warnings (the default), 4 trace lines too (what -v asks for). Lines "
           "left out here are missing from events.json as well.") +
       "\n.SH EXAMPLES\n";
  // The command line stands between .nf and .fi, which turn off filling, so that roff does not
  // reflow it.
  for (const auto &example : kExamples)
    m += ".PP\n" + Roff(example[1]) + "\n.PP\n.RS\n.nf\n" + Roff(example[0]) + "\n.fi\n.RE\n";
  m += ".SH SEE ALSO\n.BR ffprobe (1),\n.BR ffmpeg (1),\n.BR mkvextract (1)\n";
  return m;
}

namespace {

// What bash offers after an option that takes @p option.arg.
std::string CompleteValue(const CommandDoc &command, const OptionDoc &option) {
  // The option must take a value: for a switch arg is nullptr, from which no string can be made.
  // BashCompletion skips switches before it calls this.
  const std::string arg = option.arg;
  if (arg == "DIR") return "COMPREPLY=($(compgen -d -- \"$cur\"))";
  // FILE|LIST (--palette): a file is what can be completed.
  if (arg == "FILE" || arg == "PATH" || arg.compare(0, 5, "FILE|") == 0)
    return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
  // The word lists here and below are separate from the help texts and from the code that reads
  // the values, so a new level, matrix, range or format has to be added here by hand.
  if (arg == "LEVEL")
    return "COMPREPLY=($(compgen -W 'quiet error warning info verbose debug' -- \"$cur\"))";
  if (arg == "MATRIX") return "COMPREPLY=($(compgen -W 'auto bt601 bt709 bt2020' -- \"$cur\"))";
  if (arg == "RANGE") return "COMPREPLY=($(compgen -W 'limited full' -- \"$cur\"))";
  // The one placeholder whose values depend on the command: info offers its output styles, any
  // other command the subtitle formats.
  if (arg == "FORMAT")
    return std::string("COMPREPLY=($(compgen -W '") +
           (strcmp(command.name, "info") == 0 ? "json default" : "sup idx xml") + "' -- \"$cur\"))";
  // Placeholders such as N, LANG and TIME end up here and offer nothing, which is better than file
  // names that could not be valid.
  return "COMPREPLY=()";
}

}  // namespace

std::string BashCompletion() {
  std::string s =
      "# bash completion for subdec, made by `subdec --bash-completion`\n"
      "_subdec() {\n  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n    COMPREPLY=($(compgen -W '";
  for (const CommandDoc &c : Commands()) s += std::string(c.name) + " ";
  s += "--help --version' -- \"$cur\"))\n    return\n  fi\n  case ${COMP_WORDS[1]} in\n";
  // Each command becomes one branch of the outer case. Inside it, the word before the cursor is
  // tried first: if it is an option with a value, that value is completed and the function
  // returns. Otherwise a word starting with a dash is completed from the option names, and
  // anything else from file names.
  for (const CommandDoc &c : Commands()) {
    s += "    " + std::string(c.name) + ")\n      case $prev in\n";
    for (const OptionDoc &o : c.options) {
      // A switch gets no branch, so the word after it is completed like any other argument.
      if (!o.arg) continue;
      std::string alts;
      // Every spelling leads to the same branch: "-o, --output" becomes the pattern -o|--output.
      for (const std::string &n : Spellings(o.names)) alts += (alts.empty() ? "" : "|") + n;
      s += "        " + alts + ") " + CompleteValue(c, o) + "; return ;;\n";
    }
    s += "      esac\n      if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W '";
    for (const OptionDoc &o : c.options)
      for (const std::string &n : Spellings(o.names)) s += n + " ";
    s += "' -- \"$cur\"))\n      else\n        COMPREPLY=($(compgen -f -- \"$cur\"))\n      fi\n"
         "      ;;\n";
  }
  s += "  esac\n}\ncomplete -o filenames -F _subdec subdec\n";
  return s;
}

bool ParseArgs(const CommandDoc &command, int argc, char **argv, int first, ParsedArgs *out,
               std::string *error) {
  // Set by "--" and never cleared, so that files whose names start with a dash can be given after
  // it. The results are added to what *out already holds, and a failure leaves the arguments read
  // so far in it.
  bool only_files = false;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    // An empty argument counts as positional as well, and testing for it first keeps a[0]
    // meaningful. Options and files may be mixed in any order.
    if (only_files || a == "-" || a.empty() || a[0] != '-') {
      out->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      only_files = true;
      continue;
    }
    std::string value;
    bool has_value = false;
    const size_t eq = a.find('=');
    // Only the double-dash form is split, and at the first equals sign, so
    // "--output-format=json=compact=1" gives the value "json=compact=1". Something like "-o=dir"
    // stays whole and is then refused as unknown.
    if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    // Spellings are compared in full, so a shortened long option is not recognised.
    const OptionDoc *found = nullptr;
    for (const OptionDoc &o : command.options)
      for (const std::string &n : Spellings(o.names))
        if (n == a) found = &o;
    // -f meant --force before it named a format, as in ffmpeg.
    const char *hint = a == "-f" ? " (-y or --force replaces the output)" : "";
    if (found == nullptr) {
      *error = "unknown option " + a + " for " + command.name + hint;
      return false;
    }
    // From here on the spelling used no longer matters: -o and --output both store under
    // "--output", and when an option is repeated the last value wins.
    const std::string key = Key(*found);
    // Help is noted but does not end the parsing, so a mistake later on the line is still reported
    // as an error. This test relies on "--help" being the last spelling of the help option.
    if (key == "--help") {
      out->help = true;
      continue;
    }
    if (found->arg == nullptr) {
      // "--json=1" is refused rather than having its value silently ignored.
      if (has_value) {
        *error = a + " takes no value";
        return false;
      }
      out->options[key] = "1";
      continue;
    }
    // "--output=" counts as having a value, the empty string; only an option without an equals
    // sign takes the next argument.
    if (!has_value) {
      // Normally the next argument is taken even if it starts with a dash. Only for -f, where hint
      // is not empty, is that refused, so "-f -y" is answered with the hint about replacing
      // instead of taking "-y" as a format.
      if (i + 1 >= argc || (*hint && argv[i + 1][0] == '-')) {
        *error = a + " needs " + found->arg + hint;
        return false;
      }
      // Moving i on keeps the value from being read again as an argument of its own.
      value = argv[++i];
    }
    out->options[key] = value;
  }
  return true;
}

}  // namespace tool
