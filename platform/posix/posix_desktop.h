#pragma once

// The desktop the stand-in's window services emulate, as a file describes it: the running
// applications, the frontmost one and the on-screen window list. docs/standin.md gives the file's
// form with an example.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/probe_services.h"

namespace platform::posix {

/// One running application.
struct DesktopApplication {
  std::string bundleId;
  std::int32_t pid = 0;
};

/// What the window services report.
struct Desktop {
  std::vector<DesktopApplication> applications;  ///< in the file's order
  std::optional<std::int32_t> frontmost;
  /// The answer to the window list query: none when the file lists no windows at all.
  std::optional<WindowValue> windows;
};

/// The largest file read; a larger one is unreadable. A real desktop's window list takes a few
/// tens of KiB in this form.
inline constexpr std::size_t kMaxDesktopBytes = 256 * 1024;
/// The deepest nesting of arrays and objects read; a deeper file is unreadable. A window
/// description with its bounds takes four levels.
inline constexpr std::size_t kMaxDesktopDepth = 32;

/// The desktop that `text` describes, or none when it is unreadable: not JSON (RFC 8259, UTF-8,
/// a leading byte-order mark allowed), nested deeper than kMaxDesktopDepth, not an object, or a
/// member of the wrong form (docs/standin.md). Every value under "windows" is kept as the system
/// would list it: a number with a fraction or an exponent as a double (the nearest one, so 1e400
/// is infinite), any other number as an integer (one beyond 64 bits as a value of no kind the
/// probe reads), objects as maps with text keys (a key given twice keeps its last value), null as
/// a value of no kind.
std::optional<Desktop> parseDesktop(std::string_view text);

/// The desktop the file at `path` describes. A missing file (no such file or folder) is an empty
/// desktop: nothing runs, nothing is in front, no window list. A file that is unreadable (it
/// cannot be opened or read, is no regular file, holds more than kMaxDesktopBytes, or
/// `parseDesktop` refuses it) is a desktop where nothing runs and the window list is empty. A
/// FIFO or a device is never read, so the call never blocks.
Desktop readDesktop(const std::string& path);

/// `home` + "/.standin/desktop.json", or none without a home folder (`home` null or empty).
std::optional<std::string> desktopPath(const char* home);

}  // namespace platform::posix
