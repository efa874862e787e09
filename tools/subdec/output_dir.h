// The output folder: every file is written under a temporary name and renamed
// when complete, so an interrupted run never leaves a file that looks whole.
#ifndef SUBDEC_TOOL_OUTPUT_DIR_H
#define SUBDEC_TOOL_OUTPUT_DIR_H

#include <string>

#include "track.h"

namespace tool {

class OutputDir {
 public:
  // Creates the folder if needed and proves it writable; false with @p error.
  bool Open(const std::string &dir, std::string *error);
  // @p name is a plain file name made by the program, never a user path.
  bool WriteText(const std::string &name, const std::string &text, std::string *error);
  bool WritePicture(const std::string &name, const Picture &picture, std::string *error);
  const std::string &dir() const { return dir_; }

 private:
  std::string TempPath(const std::string &name) const;
  bool Commit(const std::string &temp, const std::string &name, std::string *error);
  std::string dir_;
};

}  // namespace tool

#endif  // SUBDEC_TOOL_OUTPUT_DIR_H
