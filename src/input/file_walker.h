// Walking the files that match the input mask, in its directory or, under
// --recursive, in the whole tree below it, and passing over the excluded ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qlmr {

inline constexpr int kMaxExcludedNames = 49;

// Bare names of the files that the exclusion mask matched, in the order found.
struct ExclusionList {
  std::array<std::string, kMaxExcludedNames> names;  // entries 0 to count - 1 are used
  int16_t exclusionCount;                            // names stored, 0 to 49
};

extern ExclusionList exclusionList;

// Finds the next file to scan: on return either `state.moreFiles` is true,
// `state.inputName` holds its path below the mask's directory (its bare name without
// --recursive), `state.inputPath` its full path for messages, and
// `state.inputDirectory` and `state.inputEntry` where to open it; or
// `state.moreFiles` is false. Builds the exclusions on the first call. The directory
// of the file given out stays open until the next call.
void NextInputFile();

// Closes the walk's directories and forgets the walk, the exclusions and the output
// file's identity.
void ResetFileWalker();

}  // namespace qlmr
