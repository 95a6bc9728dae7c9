// Opening System Settings at a privacy pane, through the system's `open`.
import { checkMilliseconds, checkOptions, checkSignal } from "./options.js";
import { abortedBeforeTheStart, fail, run } from "./client.js";

/**
 * The privacy panes by name, each with the URL that opens System Settings at it on macOS 13 and
 * later (the package's README names the source of each).
 */
export const SETTINGS_PANE_URLS = Object.freeze({
  accessibility: "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
  "screen-recording":
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
  "input-monitoring": "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent",
  "full-disk-access": "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
  automation: "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation",
  microphone: "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
  camera: "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera",
});

export type SettingsPane = keyof typeof SETTINGS_PANE_URLS;

/** The pane names, in the order of the table above. */
export const SETTINGS_PANES = Object.freeze(Object.keys(SETTINGS_PANE_URLS) as SettingsPane[]);

/** Checked before anything starts, as the other calls' options are. */
export interface OpenPaneOptions {
  /** Time limit, 1 to 2147483647 ms; at the limit `open` is killed with SIGKILL. */
  timeoutMs?: number | undefined;
  /** Aborting kills `open` with SIGKILL; the `ABORTED` error has `signal.reason` as `cause`. */
  signal?: AbortSignal | undefined;
}

/**
 * `open` returns once the system has handed the URL over; on a busy Mac, with System Settings
 * still to start, that can take seconds.
 */
export const DEFAULT_OPEN_TIMEOUT_MS = 10_000;

/** The program that opens URLs on macOS. */
export const OPEN_PROGRAM = "/usr/bin/open";

function paneUrl(pane: unknown): string {
  if (typeof pane !== "string") {
    throw new TypeError(
      `the pane must be a string, one of ${SETTINGS_PANES.join(", ")}; not ${pane === null ? "null" : typeof pane}`,
    );
  }
  if (!Object.hasOwn(SETTINGS_PANE_URLS, pane)) {
    throw new RangeError(
      `unknown settings pane ${JSON.stringify(pane)}: one of ${SETTINGS_PANES.join(", ")}`,
    );
  }
  return SETTINGS_PANE_URLS[pane as SettingsPane];
}

/**
 * Opens `pane` with `program` on `platform`: the one place that decides whether this system can.
 * `openSettingsPane` passes the running system and `/usr/bin/open`.
 */
export async function openPaneOn(
  platform: string,
  program: string,
  pane: SettingsPane,
  given?: OpenPaneOptions,
): Promise<void> {
  const url = paneUrl(pane);
  const options = checkOptions(given);
  const timeoutMs = checkMilliseconds("timeoutMs", options.timeoutMs, DEFAULT_OPEN_TIMEOUT_MS);
  const signal = checkSignal(options.signal);
  if (platform !== "darwin") {
    fail(
      "open",
      "UNSUPPORTED_PLATFORM",
      "no",
      null,
      `System Settings opens only on macOS, not on ${platform}`,
    );
  }
  abortedBeforeTheStart("open", signal);
  const finished = await run("open", program, [url], { timeoutMs, signal, env: undefined });
  // (The exit status is null when a signal ended it.)
  if (finished.exitCode !== 0) {
    // System Settings may have opened before something else killed `open`.
    const launched = finished.signal === null ? "no" : "unknown";
    fail("open", "OPEN_FAILED", launched, finished, `cannot open ${url}`);
  }
}

/**
 * Opens System Settings at a privacy pane and resolves once `open` has handed the URL to the
 * system. Rejects with a TypeError for a pane that is not a string, a RangeError for an unknown
 * one (and for options as the other calls do), and with a HelperError: `UNSUPPORTED_PLATFORM` at
 * once off macOS, `OPEN_FAILED` when `open` fails, `TIMEOUT` or `ABORTED` when it is killed.
 */
export function openSettingsPane(pane: SettingsPane, options?: OpenPaneOptions): Promise<void> {
  return openPaneOn(process.platform, OPEN_PROGRAM, pane, options);
}
