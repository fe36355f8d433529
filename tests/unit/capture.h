// Captures what a unit test's action writes to standard output and standard error,
// by pointing descriptors 1 and 2 at temporary files while it runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace qlmr_unit {

struct Output {
  std::string out;
  std::string err;
};

// The bytes of `file` from its start; the file is closed.
inline std::string ReadBack(FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// What `action` writes to standard output and standard error.
inline Output Capture(const std::function<void()>& action) {
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int savedOut = dup(STDOUT_FILENO);
  const int savedErr = dup(STDERR_FILENO);
  dup2(fileno(out), STDOUT_FILENO);
  dup2(fileno(err), STDERR_FILENO);
  action();
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(savedOut);
  close(savedErr);
  return {ReadBack(out), ReadBack(err)};
}

}  // namespace qlmr_unit
