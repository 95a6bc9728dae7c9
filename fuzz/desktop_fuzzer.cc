// The stand-in's desktop description over any bytes: no crash, no nesting past the limit, and
// every JSON document that nlohmann/json reads, within the limit and without the stand-in's own
// members, is read into the same tree (numbers of the same kind and value, a repeated key's last
// value).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "platform/posix/posix_desktop.h"

namespace {

using platform::WindowValue;
using Kind = WindowValue::Kind;

std::size_t depth(const WindowValue& value) {
  std::size_t deepest = 0;
  for (const WindowValue& item : value.items) deepest = std::max(deepest, depth(item));
  for (const WindowValue::Entry& entry : value.entries) {
    deepest = std::max(deepest, depth(entry.value));
  }
  return value.kind == Kind::list || value.kind == Kind::map ? deepest + 1 : 0;
}

std::size_t depth(const nlohmann::json& json) {
  if (!json.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const nlohmann::json& item : json) deepest = std::max(deepest, depth(item));
  return deepest + 1;
}

bool same(const nlohmann::json& json, const WindowValue& value) {
  switch (json.type()) {
    case nlohmann::json::value_t::null: return value.kind == Kind::other;
    case nlohmann::json::value_t::boolean:
      return value.kind == Kind::boolean && value.boolean == json.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value.kind == Kind::integer && value.integer == json.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = json.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return value.kind == Kind::other;
      }
      return value.kind == Kind::integer && value.integer == static_cast<std::int64_t>(number);
    }
    case nlohmann::json::value_t::number_float:
      // An integer too long for 64 bits is a float to nlohmann/json and nothing to the stand-in.
      return (value.kind == Kind::floating && value.floating == json.get<double>()) ||
             value.kind == Kind::other;
    case nlohmann::json::value_t::string:
      return value.kind == Kind::text && value.text == json.get<std::string>();
    case nlohmann::json::value_t::array:
      if (value.kind != Kind::list || value.items.size() != json.size()) return false;
      for (std::size_t i = 0; i < json.size(); ++i) {
        if (!same(json[i], value.items[i])) return false;
      }
      return true;
    case nlohmann::json::value_t::object:
      if (value.kind != Kind::map || value.entries.size() != json.size()) return false;
      for (const WindowValue::Entry& entry : value.entries) {
        if (entry.key.kind != Kind::text || !json.contains(entry.key.text)) return false;
        if (!same(json.at(entry.key.text), entry.value)) return false;
      }
      return true;
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto desktop = platform::posix::parseDesktop(text);
  if (desktop && desktop->windows) {
    FUZZ_CHECK(depth(*desktop->windows) < platform::posix::kMaxDesktopDepth);
  }

  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object() || json.contains("applications") ||
      json.contains("frontmost") || depth(json) > platform::posix::kMaxDesktopDepth) {
    return 0;
  }
  FUZZ_CHECK(desktop);
  FUZZ_CHECK(desktop->applications.empty() && !desktop->frontmost);
  FUZZ_CHECK(json.contains("windows") == desktop->windows.has_value());
  if (desktop->windows) FUZZ_CHECK(same(json.at("windows"), *desktop->windows));
  return 0;
}
