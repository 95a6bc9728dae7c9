// The stand-in's reading of an Info.plist over any bytes, XML or binary: it gives a dictionary
// or the empty one, and every value the launcher asks for reads the same each time. The check that
// runs before the property-list library is held to what the library then builds: whatever it lets
// through, under limits small enough for the fuzzer to reach, stays within them once built.
#include <plist/plist.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.h"
#include "platform/posix/posix_bundles.h"
#include "platform/posix/posix_plist_check.h"

namespace {

constexpr platform::posix::PlistLimits kLimits{6, 48, 512};

struct Measure {
  std::size_t depth = 0;
  std::size_t values = 0;
  std::uint64_t bytes = 0;
};

// What the library built, walked with a stack of our own: its depth, its values (dictionary keys
// included) and the bytes of its texts and data. (A key's text is not asked for: the library
// asserts that it holds no NUL.)
Measure measure(plist_t root) {
  Measure result;
  std::vector<std::pair<plist_t, std::size_t>> pending = {{root, 1}};
  while (!pending.empty()) {
    const auto [node, level] = pending.back();
    pending.pop_back();
    ++result.values;
    result.depth = std::max(result.depth, level);
    switch (plist_get_node_type(node)) {
      case PLIST_ARRAY:
        for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i) {
          pending.emplace_back(plist_array_get_item(node, i), level + 1);
        }
        break;
      case PLIST_DICT: {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
          plist_t value = nullptr;
          plist_dict_next_item(node, iterator, nullptr, &value);
          if (value == nullptr) break;
          ++result.values;
          result.depth = std::max(result.depth, level + 1);
          pending.emplace_back(value, level + 1);
        }
        std::free(iterator);
        break;
      }
      case PLIST_STRING: {
        std::uint64_t length = 0;
        plist_get_string_ptr(node, &length);
        result.bytes += length;
        break;
      }
      case PLIST_DATA: {
        char* data = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        std::free(data);
        result.bytes += length;
        break;
      }
      default: break;
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const platform::posix::Information information = platform::posix::Information::fromBytes(bytes);
  for (const std::string key :
       {"CFBundleDisplayName", "CFBundleName", "CFBundleIdentifier", "CFBundleExecutable", ""}) {
    const platform::InfoValue first = information.value(key);
    const platform::InfoValue again = information.value(key);
    FUZZ_CHECK(first.kind == again.kind && first.text == again.text);
    FUZZ_CHECK(first.kind == platform::InfoValue::Kind::text || first.text.empty());
  }

  if (size > 0 && platform::posix::plistWithinLimits(bytes, kLimits)) {
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(size), &root);
    if (root != nullptr) {
      const Measure built = measure(root);
      plist_free(root);
      FUZZ_CHECK(built.depth <= kLimits.depth);
      FUZZ_CHECK(built.values <= kLimits.objects);
      FUZZ_CHECK(built.bytes <= kLimits.bytes);
    }
  }
  return 0;
}
