// SPDX-License-Identifier: BSD-2-Clause
// The commands and options of `subdec`, written once: --help, `subdec
// COMMAND --help`, the man page and the bash completion are all made from
// this table, and the option parser reads it too.
#ifndef SUBDEC_TOOL_CLI_HELP_H
#define SUBDEC_TOOL_CLI_HELP_H

#include <map>
#include <string>
#include <vector>

namespace tool {

struct OptionDoc {
  const char *names;  // "-o, --output": every spelling, comma separated
  const char *arg;    // "DIR", or nullptr for a switch
  const char *help;
};

struct CommandDoc {
  const char *name;
  const char *synopsis;  // after "subdec NAME "
  const char *summary;   // one line
  const char *details;   // paragraphs, "\n\n" between them
  std::vector<OptionDoc> options;
};

const std::vector<CommandDoc> &Commands();
const CommandDoc *FindCommand(const std::string &name);

std::string ProgramVersion();  // the headers it was built with
std::string LibraryVersion();  // the libsubdec.so it runs with
std::string MainHelp();
std::string CommandHelp(const CommandDoc &command);
std::string ManPage();
std::string BashCompletion();

// What ParseArgs found: options under their first long name ("--output"),
// a switch as "1"; the rest in order.
struct ParsedArgs {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  bool help = false;
  bool Has(const std::string &name) const { return options.count(name) != 0; }
  std::string Get(const std::string &name) const {
    auto it = options.find(name);
    return it == options.end() ? "" : it->second;
  }
};

// Reads argv[first..] against @p command's options ("--name value",
// "--name=value", "-o value"; "-" alone and anything after "--" are
// positional). False with @p error for an unknown option or a missing value.
bool ParseArgs(const CommandDoc &command, int argc, char **argv, int first, ParsedArgs *out,
               std::string *error);

}  // namespace tool

#endif  // SUBDEC_TOOL_CLI_HELP_H
