// Names compared against Unicode's own normalisation test: every line gives a source text with its
// NFC, NFD, NFKC and NFKD forms, so it says both which texts are canonically equivalent and which
// are not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launch/resolution.h"

namespace {

void appendUtf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// One column: code points in hexadecimal, separated by spaces.
std::string column(const std::string& text) {
  std::istringstream points(text);
  std::string result;
  std::string hex;
  while (points >> hex)
    appendUtf8(result, static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
  return result;
}

TEST(SameText, AgreesWithUnicodeNormalizationTest) {
  std::ifstream file(UNICODE_DIR "/NormalizationTest.txt");
  ASSERT_TRUE(file) << UNICODE_DIR "/NormalizationTest.txt";
  std::string line;
  int lines = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::vector<std::string> c;
    std::istringstream fields(line);
    std::string field;
    while (c.size() < 5 && std::getline(fields, field, ';')) c.push_back(column(field));
    ASSERT_EQ(c.size(), 5u) << line;
    ++lines;
    // source, NFC and NFD are canonically equivalent; so are NFKC and NFKD.
    EXPECT_TRUE(launch::sameText(c[0], c[1])) << line;
    EXPECT_TRUE(launch::sameText(c[2], c[0])) << line;
    EXPECT_TRUE(launch::sameText(c[1], c[2])) << line;
    EXPECT_TRUE(launch::sameText(c[3], c[4])) << line;
    // A compatibility form is equivalent to the source only when it is the source's NFC form.
    EXPECT_EQ(launch::sameText(c[0], c[3]), c[1] == c[3]) << line;
    EXPECT_EQ(launch::sameText(c[4], c[2]), c[2] == c[4]) << line;
  }
  EXPECT_GT(lines, 10000);
}

std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

// Marks of two classes, alternating, are what made the neighbour-swapping reorder quadratic: a
// 240 KB name took tens of seconds. Now it takes milliseconds; the bound only tells a slow
// reorder from a fast one on a loaded machine.
TEST(SameText, LongRunsOfMarksCompareQuickly) {
  const std::string acuteBelow = "\xCC\x81\xCC\x96";  // U+0301 (class 230), U+0316 (class 220)
  const std::string belowAcute = "\xCC\x96\xCC\x81";
  const std::string a = "a" + repeated(acuteBelow, 60000);
  const std::string b = "a" + repeated(belowAcute, 60000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(launch::sameText(a, b));
  EXPECT_FALSE(launch::sameText(a, b + "\xCC\x81"));
  EXPECT_FALSE(
      launch::sameText(a, "a" + repeated("\xCC\x81", 60000) + repeated("\xCC\x97", 60000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
