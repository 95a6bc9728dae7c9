// Names compared by their canonical decomposition, each run of marks sorted at once, against the
// plain way: both texts brought to NFC by utf8proc, whose reordering swaps neighbours one at a
// time (quadratic, so only for inputs this small). The input is split at its first 0xFF byte, a
// byte no UTF-8 text holds.
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "common/utf8.h"
#include "launch/resolution.h"

namespace {

std::optional<std::string> nfc(std::string_view text) {
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) return std::nullopt;
  std::string result(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
  std::free(mapped);
  return result;
}

bool plainSameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!common::isValidUtf8(a) || !common::isValidUtf8(b)) return false;
  const std::optional<std::string> left = nfc(a);
  const std::optional<std::string> right = nfc(b);
  return left && right && *left == *right;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xFF');
  const std::string_view a = input.substr(0, split);
  const std::string_view b = split == std::string_view::npos ? a : input.substr(split + 1);
  const bool same = launch::sameText(a, b);
  FUZZ_CHECK(same == plainSameText(a, b));
  FUZZ_CHECK(same == launch::sameText(b, a));
  FUZZ_CHECK(launch::sameText(a, a));
  return 0;
}
