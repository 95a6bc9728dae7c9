// The launcher's run up to its wait with recording fakes, in this process: it returns what must
// happen, and the fake holds the parent watch and the open call's completion for the test to call.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launch/entry.h"
#include "launch/messages.h"
#include "tests/support/fake_launcher_services.h"

namespace launch {

// How a failed comparison shows a code: by its text.
inline void PrintTo(Code code, std::ostream* out) { *out << codeText(code); }

}  // namespace launch

namespace testing_support {

/// `launch::startLaunch` with `services`, given `args` (the program's name is put first).
inline std::optional<launch::Code> startWithFakes(FakeLauncherServices& services,
                                                  const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"tovrin"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return launch::startLaunch(static_cast<int>(argv.size() - 1), argv.data(), services);
}

}  // namespace testing_support
