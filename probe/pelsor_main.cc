#include "common/process_end.h"
#include "probe/entry.h"

int main(int argc, char* argv[]) {
  const auto services = platform::makeProbeServices();
  const probe::Ending ending = probe::runProbe(argc, argv, *services);
  if (ending.line) common::endWithLine(*ending.line, ending.status);
  common::endSilently(ending.status);
}
