#pragma once

#include <cstdint>

namespace platform {

/// The largest information file (Info.plist) a backend lets be read. A larger one counts as
/// unreadable, judged by its size before anything reads it: real ones are a few kilobytes, or a
/// few hundred for the largest, while the system would read any size whole into memory.
inline constexpr std::uint64_t kInformationFileLimit = std::uint64_t{16} << 20;

}  // namespace platform
