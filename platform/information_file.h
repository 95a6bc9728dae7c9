#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace platform {

/// The largest information file (Info.plist) a backend lets be read. A larger one counts as
/// unreadable, judged by its size before anything reads it: real ones are a few kilobytes, or a
/// few hundred for the largest, while the system would read any size whole into memory.
inline constexpr std::uint64_t kInformationFileLimit = std::uint64_t{16} << 20;

/// Whether a file that stat describes may be read whole: a regular file of at most
/// kInformationFileLimit bytes. Anything else (a FIFO, a device, a folder) could block the read
/// for ever or feed it without end.
inline bool readableWhole(const struct stat& info) {
  return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= kInformationFileLimit;
}

}  // namespace platform
