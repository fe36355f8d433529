// Walking the files that match the input mask and passing over the excluded ones.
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
// `state.inputName` holds its bare name and `state.inputPath` the path to open,
// or `state.moreFiles` is false. Builds the exclusion list on the first call.
void NextInputFile();

// Forgets the searches, the exclusion list and the output file's identity.
void ResetFileWalker();

}  // namespace qlmr
