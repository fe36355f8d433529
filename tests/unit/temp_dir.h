// A fresh directory for one unit test, made when the fixture is made and removed with
// everything in it when the fixture goes; on request the test's current directory
// while it lives.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "gtest/gtest.h"

namespace qlmr_unit {

class TempDir {
 public:
  enum Enter { kStayOutside, kEnter };

  explicit TempDir(Enter enter = kStayOutside) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qlmr-unit-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    // Resolved as the program resolves the names it is given, so that expected texts
    // built from it match what the program shows.
    path_ = std::filesystem::canonical(pattern).string();
    if (enter == kEnter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }

  ~TempDir() {
    std::error_code error;
    if (!previous_.empty()) std::filesystem::current_path(previous_, error);
    if (error) ADD_FAILURE() << "cannot go back to " << previous_ << ": " << error.message();
    std::filesystem::remove_all(path_, error);
    if (error) ADD_FAILURE() << "cannot remove " << path_ << ": " << error.message();
  }

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's full path, without a "/" at the end.
  const std::string& path() const { return path_; }

  // `relative` joined to path() with "/".
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
  std::filesystem::path previous_;  // the current directory before; empty when not entered
};

}  // namespace qlmr_unit
