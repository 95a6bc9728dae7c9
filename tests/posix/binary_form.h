// The binary form of an XML property list, as libplist writes it.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace testing_support {

inline std::string toBinary(const std::string& xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  if (root == nullptr) throw std::runtime_error("not a property list");
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  plist_free(root);
  std::string binary(bytes, length);
  plist_to_bin_free(bytes);
  return binary;
}

}  // namespace testing_support
