#pragma once

#include <optional>
#include <string>

#include "platform/probe_services.h"

namespace probe {

/// How a run of the probe ends: the line to write, if any, then the exit status.
struct Ending {
  std::optional<std::string> line;  ///< none for a refusal, which writes nothing
  int status = 1;
};

/// The probe's entry steps: checks the command line and the parent, asks the services once and
/// chooses the answer. `argv` holds the program path and then the arguments as the parent gave
/// them. It never ends the process: the program's entry procedure ends it as the result says.
Ending runProbe(int argc, const char* const argv[], platform::ProbeServices& services);

}  // namespace probe
