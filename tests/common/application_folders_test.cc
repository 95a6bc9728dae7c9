// The paths of the folders a request by name scans, and when the home folder is asked for.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/application_folders.h"

namespace {

using common::ApplicationFolder;
using Base = ApplicationFolder::Base;

TEST(ApplicationFolders, AreTheSystemsThenTheHomeFolders) {
  const std::optional<std::string> home = "/Users/me";
  EXPECT_EQ(common::folderPaths(common::applicationFolders(), [&] { return home; }),
            (std::vector<std::string>{"/Applications", "/System/Applications",
                                      "/Users/me/Applications"}));
}

TEST(ApplicationFolders, ListTheHomeFolderOnlyWhenThereIsOneAndAskForItOnce) {
  const std::vector<ApplicationFolder> fixedOnly = {{Base::fixed, "/A"}, {Base::fixed, "/B"}};
  const std::vector<ApplicationFolder> oneHome = {{Base::fixed, "/A"}, {Base::home, "Apps"}};
  const std::vector<ApplicationFolder> twoHomes = {
      {Base::home, "Apps"}, {Base::fixed, "/A"}, {Base::home, "More"}};
  const std::vector<ApplicationFolder> real = common::applicationFolders();
  const struct {
    const char* what;
    const std::vector<ApplicationFolder>& folders;
    std::optional<std::string> home;
    std::vector<std::string> paths;
    int asked;
  } cases[] = {
      {"no folder in the home folder", fixedOnly, "/Users/me", {"/A", "/B"}, 0},
      {"a home folder", oneHome, "/Users/me", {"/A", "/Users/me/Apps"}, 1},
      {"trailing slashes", oneHome, "/Users/me//", {"/A", "/Users/me/Apps"}, 1},
      {"no home folder", oneHome, std::nullopt, {"/A"}, 1},
      {"an empty home folder", oneHome, "", {"/A"}, 1},
      {"two folders in the home folder", twoHomes, "/h", {"/h/Apps", "/A", "/h/More"}, 1},
      {"two folders and no home folder", twoHomes, std::nullopt, {"/A"}, 1},
      {"the root as home names /Applications again",
       real,
       "/",
       {"/Applications", "/System/Applications"},
       1},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const auto paths = common::folderPaths(c.folders, [&] {
      ++asked;
      return c.home;
    });
    EXPECT_EQ(paths, c.paths) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

}  // namespace
