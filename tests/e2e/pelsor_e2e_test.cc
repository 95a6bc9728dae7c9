// The real probe, started as its parent would start it, on the stand-in's desktop: a home folder of
// the test's own whose .standin/desktop.json says what runs, what is in front and which windows
// are on screen.
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/posix_desktop.h"
#include "tests/support/bundle_builders.h"
#include "tests/support/child.h"
#include "tests/support/slowdown.h"

namespace {

using testing_support::kSanitized;
using testing_support::kSlowdown;
using testing_support::me;
using testing_support::onlyHome;
using testing_support::Outcome;
using testing_support::ProgramSettings;
using testing_support::runBinary;
using testing_support::TempFolder;

const std::string kPelsor = PELSOR_PATH;

// Two instances of the settings application, 500 and 501, and another application, 77.
const std::string kApplications = R"("applications": [
    {"bundleId": "com.apple.systempreferences", "pid": 500},
    {"bundleId": "org.example.editor", "pid": 77},
    {"bundleId": "com.apple.systempreferences", "pid": 501}])";

// A window description with these owner, layer and bounds (JSON texts).
std::string window(const std::string& owner, const std::string& layer, const std::string& bounds) {
  return R"({"kCGWindowOwnerPID": )" + owner + R"(, "kCGWindowLayer": )" + layer +
         R"(, "kCGWindowBounds": )" + bounds + R"(, "kCGWindowName": "Settings"})";
}

std::string frame(const std::string& x, const std::string& y, const std::string& width,
                  const std::string& height) {
  return R"({"X": )" + x + R"(, "Y": )" + y + R"(, "Width": )" + width + R"(, "Height": )" +
         height + "}";
}

const std::string kFrame = frame("120", "80", "715", "560");
const std::string kAnswer = R"({"bounds":{"x":120,"y":80,"width":715,"height":560},"visible":)";
// The first settings instance's window, at layer 0 in kFrame.
const std::string kSettingsWindow = window("500", "0", kFrame);
// That window on screen, nothing in front: the answer is kAnswer, not visible.
const std::string kSettingsOnScreen =
    "{" + kApplications + R"(, "windows": [)" + kSettingsWindow + "]}";

// A home folder whose desktop is described by `desktop` (no file when empty).
class DesktopHome {
 public:
  explicit DesktopHome(const std::string& desktop = "") {
    if (!desktop.empty()) home_.write(".standin/desktop.json", desktop);
  }
  const TempFolder& home() const { return home_; }
  Outcome probe(const std::vector<std::string>& args) const {
    return runBinary(kPelsor, args, {.environment = onlyHome(home_.path()), .limit = 10});
  }
  Outcome probe() const { return probe({me()}); }

 private:
  TempFolder home_;
};

TEST(PelsorEndToEnd, AnswersItsParentInAnyAcceptedForm) {
  const DesktopHome desktop(kSettingsOnScreen);
  for (const std::string& pid : {me(), "+" + me(), "000" + me(), "+0" + me()}) {
    const Outcome outcome = desktop.probe({pid});
    EXPECT_EQ(outcome.out, kAnswer + "false}\n") << pid;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(PelsorEndToEnd, ReportsTheFirstQualifyingWindowAndWhetherItIsInFront) {
  const std::string visible = kAnswer + "true}\n";
  const std::string hidden = kAnswer + "false}\n";
  const struct {
    const char* what;
    std::string windows;   // the members after "applications"
    std::string expected;  // standard output
  } cases[] = {
      {"no desktop file at all", "", "null\n"},
      {"no window list", R"("frontmost": 500)", "null\n"},
      {"an empty window list", R"("windows": [])", "null\n"},
      {"settings in front", R"("frontmost": 500, "windows": [)" + kSettingsWindow + "]", visible},
      {"the parent in front",
       R"("frontmost": )" + me() + R"(, "windows": [)" + kSettingsWindow + "]", visible},
      {"another application in front", R"("frontmost": 77, "windows": [)" + kSettingsWindow + "]",
       hidden},
      {"nothing in front", R"("windows": [)" + kSettingsWindow + "]", hidden},
      {"the second instance's window, the first's in front",
       R"("frontmost": 500, "windows": [)" + window("501", "0", kFrame) + "]", hidden},
      {"another application's window, in front",
       R"("frontmost": 77, "windows": [)" + window("77", "0", kFrame) + "]", "null\n"},
      {"the first of two",
       R"("windows": [)" + kSettingsWindow + ", " +
           window("501", "0", frame("1", "2", "800", "600")) + "]",
       hidden},
      {"a window too small passed over",
       R"("windows": [)" + window("500", "0", frame("1", "2", "299.5", "600")) + ", " +
           kSettingsWindow + "]",
       hidden},
      {"exactly 300 x 200",
       R"("windows": [)" + window("500", "0", frame("0", "0", "300", "200")) + "]",
       R"({"bounds":{"x":0,"y":0,"width":300,"height":200},"visible":false})"
       "\n"},
      {"199.99 high",
       R"("windows": [)" + window("500", "0", frame("0", "0", "300", "199.99")) + "]", "null\n"},
      {"layer 0.0", R"("windows": [)" + window("500", "0.0", kFrame) + "]", hidden},
      {"layer 8", R"("windows": [)" + window("500", "8", kFrame) + "]", "null\n"},
      {"layer 0.5", R"("windows": [)" + window("500", "0.5", kFrame) + "]", "null\n"},
      {"no layer", R"("windows": [{"kCGWindowOwnerPID": 500, "kCGWindowBounds": )" + kFrame + "}]",
       "null\n"},
      {"owner 500.0", R"("windows": [)" + window("500.0", "0", kFrame) + "]", hidden},
      {"owner as text", R"("windows": [)" + window(R"("500")", "0", kFrame) + "]", "null\n"},
      {"owner 500 beyond 32 bits", R"("windows": [)" + window("4294967796", "0", kFrame) + "]",
       "null\n"},
      {"bounds with an extra number",
       R"("windows": [)" +
           window("500", "0", R"({"X": 120, "Y": 80, "Width": 715, "Height": 560, "Depth": 3})") +
           "]",
       hidden},
      {"bounds with an extra text",
       R"("windows": [)" +
           window("500", "0", R"({"X": 120, "Y": 80, "Width": 715, "Height": 560, "Name": "x"})") +
           "]",
       "null\n"},
      {"bounds in lower case",
       R"("windows": [)" +
           window("500", "0", R"({"x": 120, "y": 80, "width": 715, "height": 560})") + "]",
       "null\n"},
      {"bounds without a height",
       R"("windows": [)" + window("500", "0", R"({"X": 120, "Y": 80, "Width": 715})") + "]",
       "null\n"},
      {"an integer a double cannot hold",
       R"("windows": [)" + window("500", "0", frame("9007199254740993", "0", "800", "600")) + "]",
       "null\n"},
      {"an infinite X passed over",
       R"("windows": [)" + window("500", "0", frame("1e400", "0", "800", "600")) + ", " +
           kSettingsWindow + "]",
       hidden},
      {"an infinite width and nothing else",
       R"("windows": [)" + window("500", "0", frame("0", "0", "1e400", "600")) + "]", "null\n"},
      {"numbers that are no integers",
       R"("windows": [)" + window("500", "0", frame("-1440.25", "2e-5", "1e17", "600.1")) + "]",
       R"({"bounds":{"x":-1440.25,"y":2e-05,"width":1e+17,"height":600.1},"visible":false})"
       "\n"},
      {"a window list that is no list",
       R"("windows": {"kCGWindowOwnerPID": 500, "kCGWindowLayer": 0, "kCGWindowBounds": )" +
           kFrame + "}",
       "null\n"},
      {"one description that is no object", R"("windows": [)" + kSettingsWindow + R"(, "window"])",
       "null\n"},
  };
  for (const auto& c : cases) {
    const DesktopHome desktop(c.windows.empty() ? ""
                                                : "{" + kApplications + ", " + c.windows + "}");
    const Outcome outcome = desktop.probe();
    EXPECT_EQ(outcome.out, c.expected) << c.what;
    EXPECT_EQ(outcome.err, "") << c.what;
    EXPECT_EQ(outcome.status, 0) << c.what;
  }
}

TEST(PelsorEndToEnd, AnswersNullAtOnceForADesktopItCannotRead) {
  using platform::posix::kMaxDesktopBytes;
  using platform::posix::kMaxDesktopDepth;
  // The most values a file can hold: one integer for every two bytes.
  std::string mostValues = R"({"windows": [0)";
  while (mostValues.size() + 4 <= kMaxDesktopBytes) mostValues += ",0";
  mostValues += "]}";
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"readable", kSettingsOnScreen, kAnswer + "false}\n"},
      {"the most values a file can hold", mostValues, "null\n"},
      {"one byte too many",
       kSettingsOnScreen.substr(0, kSettingsOnScreen.size() - 1) +
           std::string(kMaxDesktopBytes, ' ') + "}",
       "null\n"},
      {"cut short", kSettingsOnScreen.substr(0, kSettingsOnScreen.size() - 1), "null\n"},
      {"nested too deep",
       "{" + kApplications + R"(, "windows": [)" + kSettingsWindow + ", " +
           std::string(kMaxDesktopDepth, '[') + std::string(kMaxDesktopDepth, ']') + "]}",
       "null\n"},
      {"the applications misspelt",
       R"({"applications": [{"bundleID": "com.apple.systempreferences", "pid": 500}],
           "windows": [)" +
           kSettingsWindow + "]}",
       "null\n"},
  };
  for (const auto& c : cases) {
    const DesktopHome desktop(c.text);
    const Outcome outcome = desktop.probe();
    EXPECT_EQ(outcome.out, c.expected) << c.what;
    EXPECT_EQ(outcome.status, 0) << c.what;
    EXPECT_LT(outcome.seconds, 1.0 * kSlowdown) << c.what;
    // A sanitizer's own memory would be measured too.
    if (!kSanitized) {
      EXPECT_LT(outcome.maxRssKiB, 64 * 1024) << c.what;
    }
    std::cout << "[ info ] " << c.what << ": " << outcome.seconds << " s, peak "
              << outcome.maxRssKiB << " KiB\n";
  }

  // Neither a FIFO (nobody writes to it) nor a folder in the file's place holds the probe up.
  const DesktopHome fifo, folder;
  fifo.home().makeFolder(".standin");
  ASSERT_EQ(mkfifo((fifo.home() / ".standin/desktop.json").c_str(), 0600), 0);
  folder.home().makeFolder(".standin/desktop.json");
  for (const DesktopHome* desktop : {&fifo, &folder}) {
    const Outcome outcome = desktop->probe();
    EXPECT_EQ(outcome.out, "null\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_LT(outcome.seconds, 1.0 * kSlowdown);
  }
}

TEST(PelsorEndToEnd, RefusesEveryOtherCommandLineSilently) {
  // A settings window is on screen: a refusal must not show it.
  const DesktopHome desktop(kSettingsOnScreen);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {me(), me()},
      {std::string(" ").append(me())},
      {me() + " "},
      {me() + ".0"},
      {"0"},
      {"1"},
      {std::string("-").append(me())},
      {std::to_string(getppid())},  // a live process, but not the parent
      {"2147483648"},
      {"abc"},
  };
  for (const auto& args : cases) {
    const Outcome outcome = desktop.probe(args);
    EXPECT_EQ(outcome.out, "") << testing::PrintToString(args);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 1);
  }
}

TEST(PelsorEndToEnd, AClosedOutputOrAReaderThatHasGoneDoesNotKillIt) {
  const DesktopHome desktop(kSettingsOnScreen);
  for (const auto output :
       {testing_support::StandardOutput::closed, testing_support::StandardOutput::readerGone}) {
    const Outcome outcome = runBinary(
        kPelsor, {me()}, {.environment = onlyHome(desktop.home().path()), .output = output});
    EXPECT_EQ(outcome.signal, std::nullopt);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
  }
}

}  // namespace
