// Where the macOS backend answers differently from the stand-in (tests/platform/backend_facts.h),
// and CoreFoundation's own reading of a bundle, printed beside the backend's.
#include "tests/platform/backend_facts.h"

#include <CoreFoundation/CoreFoundation.h>

namespace backend_facts {

// Foundation finds another home folder through CFFIXED_USER_HOME, and not HOME.
const char* const kHomeVariable = "CFFIXED_USER_HOME";
const bool kReadsFlatBundles = true;
const bool kLookupFindsNewBundles = false;

namespace {

std::string textOf(CFTypeRef ref) {
  char buffer[1024];
  if (ref == nullptr || CFGetTypeID(ref) != CFStringGetTypeID() ||
      !CFStringGetCString(static_cast<CFStringRef>(ref), buffer, sizeof buffer,
                          kCFStringEncodingUTF8)) {
    return "(none)";
  }
  return buffer;
}

}  // namespace

// CFBundle without the backend's checks: the folder it takes its resources from tells the layout
// it chose.
std::optional<std::string> systemBundleView(const std::string& path) {
  const CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
      static_cast<CFIndex>(path.size()), true);
  if (url == nullptr) return "no URL";
  const CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  if (bundle == nullptr) return "no bundle";
  std::string text = "resources ";
  if (const CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle)) {
    UInt8 buffer[4096];
    const bool got = CFURLGetFileSystemRepresentation(resources, true, buffer, sizeof buffer);
    text += got ? reinterpret_cast<const char*>(buffer) : "(no path)";
    CFRelease(resources);
  } else {
    text += "(none)";
  }
  text += ", identifier " + textOf(CFBundleGetIdentifier(bundle));
  const CFStringRef key =
      CFStringCreateWithCString(kCFAllocatorDefault, "CFBundleName", kCFStringEncodingUTF8);
  if (key != nullptr) {
    text += ", CFBundleName " + textOf(CFBundleGetValueForInfoDictionaryKey(bundle, key));
    CFRelease(key);
  }
  CFRelease(bundle);
  return text;
}

}  // namespace backend_facts
