#include "tests/macos/macos_support.h"

#include <CoreGraphics/CoreGraphics.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace macos_testing {

const std::string kTovrin = TOVRIN_PATH;
const std::string kPelsor = PELSOR_PATH;
const std::string kDesktopFacts = DESKTOP_FACTS_PATH;

std::optional<std::string> missingDesktop() {
  // Only the console user's GUI session is a desktop: outside it (ssh, a daemon) the window list
  // may still come back while the windows of the applications a test launches never appear.
  const Outcome session = runBounded("/bin/launchctl", {"managername"});
  std::string manager = session.out;
  while (!manager.empty() && (manager.back() == '\n' || manager.back() == ' ')) manager.pop_back();
  if (manager != "Aqua") {
    return "no desktop session (launchctl managername: " +
           (manager.empty() ? std::string("nothing") : manager) + ")";
  }
  const CFArrayRef list =
      CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
  if (list != nullptr) {
    CFRelease(list);
    return std::nullopt;
  }
  return "no desktop session: the window list cannot be had (a logged-in GUI session is needed)";
}

bool desktopRequired() {
  const char* value = std::getenv(kRequireDesktopVariable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool DesktopFacts::runs(std::int32_t pid) const {
  return std::find(running.begin(), running.end(), pid) != running.end();
}

bool DesktopFacts::inFront() const { return front && runs(*front); }

std::string DesktopFacts::text() const {
  std::string text = "front " + (front ? std::to_string(*front) : "none") + ", running";
  for (const std::int32_t pid : running) text += " " + std::to_string(pid);
  return text;
}

DesktopFacts desktop(const std::string& bundleId) {
  const Outcome outcome = runBounded(kDesktopFacts, {bundleId});
  EXPECT_EQ(outcome.status, 0) << describe(outcome);
  std::istringstream lines(outcome.out);
  std::string front;
  lines >> front;
  DesktopFacts facts;
  if (!front.empty() && front != "none") facts.front = std::stoi(front);
  for (std::int32_t pid = 0; lines >> pid;) facts.running.push_back(pid);
  return facts;
}

std::string displayNameOf(const std::string& bundleId) {
  const Outcome outcome = runBounded(kDesktopFacts, {"--display-name", bundleId});
  seen("display name of " + bundleId + ": " + describe(outcome));
  std::string name = outcome.out;
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return outcome.status == 0 ? name : std::string();
}

StartedApplications::StartedApplications(std::string bundleId)
    : bundleId_(std::move(bundleId)), before_(desktop(bundleId_)) {}

StartedApplications::~StartedApplications() {
  for (const std::int32_t pid : desktop(bundleId_).running) {
    if (pid <= 1 || before_.runs(pid)) continue;
    kill(pid, SIGTERM);
    EXPECT_TRUE(within(std::chrono::seconds(10), [pid] { return kill(pid, 0) != 0; }))
        << bundleId_ << " pid " << pid << " still runs";
  }
}

}  // namespace macos_testing
