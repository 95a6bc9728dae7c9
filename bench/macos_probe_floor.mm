// The floor for the probe on a Mac: what no probe can do without. It checks its parent as the probe
// does, then asks the same three questions of the system (the running instances of the settings
// application, the frontmost application, the on-screen window list), so it loads AppKit and
// talks to LaunchServices and the window server as the probe must; it reads none of the answers
// and prints nothing. bench/pelsor.sh builds it on macOS only:
//   c++ -O2 -fobjc-arc -framework AppKit -framework CoreGraphics macos_probe_floor.mm
#import <AppKit/AppKit.h>
#import <CoreGraphics/CoreGraphics.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
  if (argc != 2 || atoi(argv[1]) != (int)getppid()) return 1;
  @autoreleasepool {
    NSArray* settings = [NSRunningApplication
        runningApplicationsWithBundleIdentifier:@"com.apple.systempreferences"];
    NSRunningApplication* front = [[NSWorkspace sharedWorkspace] frontmostApplication];
    // kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, as the probe asks.
    CFArrayRef windows = CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    // The answers are not read: the probe's own reading is what the comparison measures.
    (void)settings;
    (void)front;
    if (windows != NULL) CFRelease(windows);
    return 0;
  }
}
