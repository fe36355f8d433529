// What the parts of the host layer share among themselves; the phases never include
// this.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace qlmr {

// Keeps the text of the system error `errorNumber` for HostErrorText.
void SetHostError(int errorNumber);

// Keeps `reason` for HostErrorText, for failures that have no system error.
void SetHostErrorText(std::string_view reason);

// Writes all of `text` to `descriptor`, continuing short writes and waiting on a
// descriptor left non-blocking. False on the first failure, with errno telling why.
bool WriteFully(int descriptor, std::string_view text);

// As many links as the kernel follows in one name before it says ELOOP.
inline constexpr int kMaxLinkHops = 40;

// The reason given for a link that another user planted in a shared directory.
inline constexpr std::string_view kPlantedLinkText = "a link of another user in a shared directory";

// True when `directory` is on /proc, whose links only the kernel can follow.
bool InProc(int directory);

// True when `entry`, a link, FIFO or regular file in `directory`, was made there by
// neither the user nor the directory's owner, and the directory is sticky and
// world-writable: anyone could have planted it to lead qlmr where it should not go.
bool Planted(int directory, const struct stat& entry);

// The text of the link `entry` in `directory`, however long it is (the size that
// lstat reports is 0 for /proc links). False with errno set.
bool ReadLink(int directory, const std::string& entry, std::string& text);

// True when `entry` of `directory` (a descriptor, or AT_FDCWD) is a link that
// `Planted` says is not to be followed.
bool PlantedLink(int directory, const std::string& entry);

// Opens the directory that `text` names, relative to `at` (an absolute text from
// the root), as an O_PATH descriptor. Its parts are walked one at a time and each
// link is followed here, so that `Planted` applies to every one of them; `hops`
// counts the links followed across calls. -1 with errno set on a failure; `planted`
// is set when a planted link stopped the walk.
int OpenDirectoryPart(int at, std::string_view text, int& hops, bool& planted);

// True when the tests asked for named temporary files (UseNamedTemporaryFiles).
bool NamedTemporariesOnly();

}  // namespace qlmr
