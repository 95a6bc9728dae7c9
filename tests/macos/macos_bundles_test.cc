// Folders and bundles (platform/macos/macos_bundles.mm) as only a Mac has them: the home folder
// Foundation gives and the hidden flag, through the shipped launcher. What the stand-in answers
// alike is tested on both backends (tests/platform/launcher_services_test.cc). Each test prints
// what it saw, so that the log answers the question.
#include <string>

#include <gtest/gtest.h>

#include "tests/macos/macos_support.h"
#include "tests/support/bundle_builders.h"
#include "tests/support/requests.h"

namespace {

using macos_testing::describe;
using macos_testing::environmentWith;
using macos_testing::kHomeVariable;
using macos_testing::kTovrin;
using macos_testing::Outcome;
using macos_testing::runBounded;
using macos_testing::seen;
using testing_support::me;
using testing_support::nameRequest;
using testing_support::TempFolder;

// Where the launcher looks for the home folder's Applications: Foundation's home folder follows
// CFFIXED_USER_HOME and ignores HOME, so a private home on a Mac is given through the former.
TEST(MacHomeFolder, FollowsCfFixedUserHomeAndNotHome) {
  TempFolder home;
  // Two bundles of one name: found, they answer without anything being launched.
  const std::string name = "Tovrin Home Check " + me();
  for (const char* file : {"Applications/One.app", "Applications/Two.app"}) {
    home.makeBundle(
        file, testing_support::xmlInfoPlist(
                  {{"CFBundleIdentifier", "org.example.home-check"}, {"CFBundleName", name}}));
  }
  const std::string request = nameRequest(name);
  const Outcome fixed =
      runBounded(kTovrin, {request, me()}, environmentWith("CFFIXED_USER_HOME", home.path()));
  seen("CFFIXED_USER_HOME=<private home> -> " + describe(fixed));
  EXPECT_EQ(fixed.out, "{\"error\":\"APPLICATION_NAME_AMBIGUOUS\"}\n");
  const Outcome plain = runBounded(kTovrin, {request, me()},
                                   environmentWith("HOME", home.path(), {"CFFIXED_USER_HOME"}));
  seen("HOME=<private home> -> " + describe(plain));
  EXPECT_EQ(plain.out, "{\"error\":\"APPLICATION_NOT_FOUND\"}\n");
}

// "Hidden" is the system's notion on a Mac: a name that begins with "." or the hidden flag
// (chflags hidden). The scan lists folders with NSDirectoryEnumerationSkipsHiddenFiles, which
// skips both. Two bundles of one name answer APPLICATION_NAME_AMBIGUOUS when the scan finds them,
// APPLICATION_NOT_FOUND when it does not: nothing is launched either way.
TEST(MacBundles, TheHiddenFlagKeepsABundleOutOfTheScan) {
  TempFolder home;
  const std::string tag = " " + me();
  for (const char* file : {"Applications/Shown One.app", "Applications/Shown Two.app"}) {
    home.makeBundle(
        file, testing_support::xmlInfoPlist(
                  {{"CFBundleIdentifier", "org.example.shown"}, {"CFBundleName", "Shown" + tag}}));
  }
  for (const char* file : {"Applications/Flagged One.app", "Applications/Flagged Two.app"}) {
    const std::string bundle = home.makeBundle(
        file, testing_support::xmlInfoPlist({{"CFBundleIdentifier", "org.example.flagged"},
                                             {"CFBundleName", "Flagged" + tag}}));
    const Outcome flagged = runBounded("/usr/bin/chflags", {"hidden", bundle});
    ASSERT_EQ(flagged.status, 0) << flagged.err;
    const Outcome listed = runBounded("/bin/ls", {"-ldO", bundle});
    seen("ls -ldO: " + listed.out.substr(0, listed.out.find('\n')));
  }
  const struct {
    std::string name;
    const char* reply;
  } cases[] = {
      {"Shown" + tag, "{\"error\":\"APPLICATION_NAME_AMBIGUOUS\"}\n"},  // the folder is scanned
      {"Flagged" + tag, "{\"error\":\"APPLICATION_NOT_FOUND\"}\n"},     // but not what is hidden
  };
  for (const auto& c : cases) {
    const std::string request = nameRequest(c.name);
    const Outcome outcome =
        runBounded(kTovrin, {request, me()}, environmentWith(kHomeVariable, home.path()));
    seen(request + " -> " + describe(outcome));
    EXPECT_EQ(outcome.out, c.reply) << request;
    EXPECT_EQ(outcome.err, "") << request;
  }
}

}  // namespace
