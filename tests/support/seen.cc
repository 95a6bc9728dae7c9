#include "tests/support/seen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

extern char** environ;

namespace testing_support {

Outcome runBounded(const std::string& path, const std::vector<std::string>& args,
                   const std::optional<std::vector<std::string>>& env) {
  return runBinary(path, args, {.environment = env, .limit = kLimitSeconds});
}

void seen(const std::string& what) {
  std::cout << "[ seen     ] " << what << std::endl;
  static int count = 0;  // a property of the same key would replace the one before
  ::testing::Test::RecordProperty("seen" + std::to_string(++count), what);
}

std::string describe(const Outcome& outcome) {
  std::string text = "status " + (outcome.status ? std::to_string(*outcome.status) : "none");
  if (outcome.signal) text += ", signal " + std::to_string(*outcome.signal);
  std::string out = outcome.out;
  if (!out.empty() && out.back() == '\n') out.replace(out.size() - 1, 1, "\\n");
  text += ", out \"" + out + "\"";
  if (!outcome.err.empty()) text += ", err \"" + outcome.err + "\"";
  return text;
}

std::vector<std::string> environmentWith(const std::string& name, const std::string& value,
                                         const std::vector<std::string>& without) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string key = text.substr(0, text.find('='));
    if (key == name || std::find(without.begin(), without.end(), key) != without.end()) continue;
    env.push_back(text);
  }
  env.push_back(name + "=" + value);
  return env;
}

}  // namespace testing_support
