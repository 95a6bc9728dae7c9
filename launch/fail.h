#pragma once

#include "launch/messages.h"

namespace launch {

/// Ends the run with the failure reply for `code` and status 1. Callable from any thread.
[[noreturn]] void fail(Code code);

}  // namespace launch
