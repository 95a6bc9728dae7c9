#include <optional>

#include "common/process_end.h"
#include "launch/entry.h"
#include "launch/fail.h"

int main(int argc, char* argv[]) {
  const auto services = platform::makeLauncherServices();
  if (const std::optional<launch::Code> failure = launch::startLaunch(argc, argv, *services)) {
    launch::fail(*failure);
  }
  // From here the parent watch and the open call's completion end the process.
  services->run();
  // The run loop does not return while the watch is scheduled; should it all the same, there is
  // nothing left to answer.
  common::endSilently(0);
}
