#include "output_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "png_write.h"

namespace tool {

namespace fs = std::filesystem;

bool OutputDir::Open(const std::string &dir, std::string *error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    *error = "cannot create output folder " + dir + (ec ? ": " + ec.message() : "");
    return false;
  }
  dir_ = dir;
  // A probe file catches read-only folders before any decoding work is done.
  std::string probe = TempPath("probe");
  FILE *f = fopen(probe.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write to output folder " + dir + ": " + strerror(errno);
    return false;
  }
  fclose(f);
  remove(probe.c_str());
  return true;
}

std::string OutputDir::TempPath(const std::string &name) const {
  return (fs::path(dir_) / ("." + name + ".part" + std::to_string(getpid()))).string();
}

bool OutputDir::Commit(const std::string &temp, const std::string &name, std::string *error) {
  std::string final_path = (fs::path(dir_) / name).string();
  if (rename(temp.c_str(), final_path.c_str()) != 0) {
    *error = "cannot write " + final_path + ": " + strerror(errno);
    remove(temp.c_str());
    return false;
  }
  return true;
}

bool OutputDir::WriteText(const std::string &name, const std::string &text, std::string *error) {
  std::string temp = TempPath(name);
  FILE *f = fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + temp + ": " + strerror(errno);
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0) ok = false;
  if (!ok) {
    *error = "cannot write " + temp;
    remove(temp.c_str());
    return false;
  }
  return Commit(temp, name, error);
}

bool OutputDir::WritePicture(const std::string &name, const Picture &picture, std::string *error) {
  std::string temp = TempPath(name);
  if (!WritePng(temp, picture, error)) return false;
  return Commit(temp, name, error);
}

}  // namespace tool
