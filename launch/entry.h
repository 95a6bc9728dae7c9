#pragma once

#include <optional>

#include "launch/messages.h"
#include "platform/launcher_services.h"

namespace launch {

/// How often the parent watch looks at the parent, in seconds.
inline constexpr double kParentWatchInterval = 0.1;

/// The launcher's run up to its wait. `argv` holds the program path and then the arguments as the
/// parent gave them. Checks the command line, the request and then the parent; schedules the
/// parent watch; resolves the application and starts opening it. Returns the code of the first
/// check that fails, with nothing opened; none once the open call is under way. The caller then
/// runs the run loop, on which the parent watch ends the process silently with status 1 once the
/// parent has changed; the open call's completion ends it with its answer, from any thread and
/// possibly before this returns.
std::optional<Code> startLaunch(int argc, const char* const argv[],
                                platform::LauncherServices& services);

}  // namespace launch
