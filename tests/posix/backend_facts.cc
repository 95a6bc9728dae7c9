// Where the stand-in answers differently from the macOS backend (tests/platform/backend_facts.h).
#include "tests/platform/backend_facts.h"

namespace backend_facts {

const char* const kHomeVariable = "HOME";
const bool kReadsFlatBundles = false;
const bool kLookupFindsNewBundles = true;

std::optional<std::string> systemBundleView(const std::string&) { return std::nullopt; }

}  // namespace backend_facts
