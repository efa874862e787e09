// SPDX-License-Identifier: BSD-2-Clause
// The output folder of `subdec decode`. A run writes into a fresh hidden
// folder beside the target and renames it into place at the end, so the
// target only ever holds one whole run: an earlier subdec output is replaced
// as a whole, an interrupted run leaves the target as it was, and a folder
// holding anything else is refused, -y or not: it is never emptied.
#ifndef SUBDEC_TOOL_OUTPUT_DIR_H
#define SUBDEC_TOOL_OUTPUT_DIR_H

#include <string>

#include "cli_options.h"

namespace tool {

class OutputDir {
 public:
  OutputDir() = default;
  OutputDir(const OutputDir &) = delete;
  OutputDir &operator=(const OutputDir &) = delete;
  ~OutputDir();  // removes the working folder unless committed

  // Checks that @p target may be written (see above; Replace::kNever
  // refuses an earlier output too; an earlier output holding @p input or the
  // current folder is refused) and makes the working folder. False with
  // @p error.
  bool Prepare(const std::string &target, Replace replace, const std::string &input,
               std::string *error);
  // Path of @p name inside the working folder.
  std::string PathOf(const std::string &name) const;
  // Puts the working folder in the target's place.
  bool Commit(std::string *error);
  // Removes the working folder (an abandoned run).
  void Abandon();

  const std::string &target() const { return target_; }

  // True when every entry of @p dir is a file name subdec writes and its
  // events.json says it was written by subdec.
  static bool IsEarlierOutput(const std::string &dir);
  // What in @p dir makes it not an earlier output ("notes.txt, sub/"), or
  // "" when it is one.
  static std::string ForeignEntries(const std::string &dir);

 private:
  static bool WrittenBySubdec(const std::string &dir);

 public:
 private:
  std::string target_;  // as the user gave it, for messages
  std::string final_;   // absolute
  std::string work_;    // the hidden working folder, empty when none
};

}  // namespace tool

#endif  // SUBDEC_TOOL_OUTPUT_DIR_H
