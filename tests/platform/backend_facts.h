// Where the backends answer differently, as the tests of the platform services see it. Each
// backend's own test folder defines these (tests/posix/backend_facts.cc, tests/macos/
// backend_facts.cc) and the build links the one of the backend it chose, so that a test that runs
// on both backends states its expectations once.
#pragma once

#include <optional>
#include <string>

namespace backend_facts {

/// The environment variable through which the backend finds another home folder.
extern const char* const kHomeVariable;

/// Whether the backend reads a flat bundle: an Info.plist at the bundle's top, as an iPhone
/// application has it, with no Contents.
extern const bool kReadsFlatBundles;

/// Whether the lookup by identifier finds a bundle just made in a private home folder's
/// Applications: the stand-in looks through the application folders, while the system's
/// application database on a Mac need not know such a bundle yet.
extern const bool kLookupFindsNewBundles;

/// What the system's own reading of bundles makes of the folder at `path` (the folder it takes
/// its resources from, the identifier and the name it read), to print beside what the backend
/// read; none where the backend is the only reader there is.
std::optional<std::string> systemBundleView(const std::string& path);

}  // namespace backend_facts
