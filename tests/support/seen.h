// What the tests that answer a question about a real system share: the shipped programs started
// with a time limit, and the log of what a test saw, so that a run on a new system answers the
// question even where it passes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/child.h"

namespace testing_support {

/// However a program misbehaves, a test goes on: every program started by `runBounded` has this
/// long.
constexpr double kLimitSeconds = 30;

/// Starts `path` with `args` as `runBinary` does, killed after kLimitSeconds.
Outcome runBounded(const std::string& path, const std::vector<std::string>& args,
                   const std::optional<std::vector<std::string>>& env = std::nullopt);

/// Says what a test saw, for the log of the run and as a property in the JUnit report.
void seen(const std::string& what);

/// How a program ended and what it wrote, on one line.
std::string describe(const Outcome& outcome);

/// This process's environment with `name` set to `value` and the names in `without` left out.
std::vector<std::string> environmentWith(const std::string& name, const std::string& value,
                                         const std::vector<std::string>& without = {});

}  // namespace testing_support
