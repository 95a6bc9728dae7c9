#!/usr/bin/env node
// What the watcher's own pace costs and gains against a fixed 250 ms, with the real probe and the
// stand-in's desktop file (Linux and other systems where the stand-in is built; not on a Mac,
// whose probe reports the real desktop).
//
//   bench/watcher-pace.mjs [BIN_DIR] [SECONDS] [CHANGES]
//
// BIN_DIR (default build-programs/bin, where the preset "programs" builds) holds the built pelsor;
// the client must be built first (cd clients/node && npm ci && npm run build).
//
// 1. Probes per minute in three states, SECONDS (default 10) each: no window; a window standing
//    still; a window that moves every 40 ms, so that every probe sees a new frame.
// 2. The delay from a change of the desktop file to the watcher's `change` event, CHANGES (default
//    20) times, each at a random moment: a window that opens where there was none; a window that
//    moves after standing still; and, for the watcher's own pace, a window that opens followed at
//    once by refresh(), as an application does after it opened a pane. Median, 90th percentile and
//    maximum.
// Each row is the watcher without intervalMs ("own pace") against intervalMs 250 ("fixed 250").
import { subscribe } from "node:diagnostics_channel";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { bin, client } from "./built-client.mjs";

const { OUTPUT_CHANNEL_NAME, watchSettingsWindow } = client;

if (process.platform === "darwin") {
  console.error("bench/watcher-pace.mjs needs the stand-in's desktop file: run it off a Mac");
  process.exit(2);
}

const seconds = Number(process.argv[3] ?? 10);
const changes = Number(process.argv[4] ?? 20);

// The probes inherit HOME, which names the desktop they read.
const home = fs.mkdtempSync(path.join(os.tmpdir(), "watcher-pace-bench-"));
process.on("exit", () => fs.rmSync(home, { recursive: true, force: true }));
process.env.HOME = home;
const desktopFile = path.join(home, ".standin", "desktop.json");
fs.mkdirSync(path.dirname(desktopFile));

// A desktop with the settings window at x, or none (undefined); replaced whole, never half written.
function describeDesktop(x) {
  if (x === undefined) {
    fs.rmSync(desktopFile, { force: true });
    return;
  }
  const desktop = {
    applications: [{ bundleId: "com.apple.systempreferences", pid: 500 }],
    windows: [
      {
        kCGWindowOwnerPID: 500,
        kCGWindowLayer: 0,
        kCGWindowBounds: { X: x, Y: 80, Width: 715, Height: 560 },
      },
    ],
  };
  fs.writeFileSync(`${desktopFile}.new`, JSON.stringify(desktop));
  fs.renameSync(`${desktopFile}.new`, desktopFile);
}

let probes = 0;
subscribe(OUTPUT_CHANNEL_NAME, (message) => {
  if (message.helper === "pelsor") probes++;
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const PACES = [
  ["own pace", {}],
  ["fixed 250", { intervalMs: 250 }],
];

function watch(options) {
  const watcher = watchSettingsWindow({ helpersDir: bin, ...options });
  watcher.on("error", (error) => {
    console.error(`probe failed: ${error.message}`);
    process.exit(1);
  });
  return watcher;
}

// Probes per minute in one state, after the watcher has settled into it.
async function probesPerMinute(options, state) {
  let x = 100;
  describeDesktop(state === "none" ? undefined : x);
  const watcher = watch(options);
  const mover =
    state === "moving" ? setInterval(() => describeDesktop((x += 1)), 40) : null;
  await sleep(1500);
  const before = probes;
  await sleep(seconds * 1000);
  const counted = probes - before;
  clearInterval(mover);
  watcher.stop();
  return (counted * 60) / seconds;
}

// The delays from a change made at a random moment to the `change` event that reports it.
async function delays(options, kind) {
  const measured = [];
  for (let i = 0; i < changes; i++) {
    describeDesktop(kind === "move" ? 100 : undefined);
    const watcher = watch(options);
    let first = true;
    const reported = new Promise((resolve) =>
      watcher.on("change", () => {
        if (first) first = false;
        else resolve(performance.now());
      }),
    );
    // Settled into the state, then a moment anywhere in the pace's cycle.
    await sleep(1200 + Math.random() * 1000);
    describeDesktop(kind === "move" ? 200 : 100);
    const changedAt = performance.now();
    if (kind === "open, refresh()") watcher.refresh();
    measured.push((await reported) - changedAt);
    watcher.stop();
  }
  return measured.sort((a, b) => a - b);
}

console.log(`probes per minute, over ${seconds} s in each state`);
console.log(`${"".padEnd(10)} ${"no window".padStart(10)} ${"standing".padStart(10)} ${"moving".padStart(10)}`);
for (const [name, options] of PACES) {
  const row = [];
  for (const state of ["none", "still", "moving"]) row.push(await probesPerMinute(options, state));
  console.log(`${name.padEnd(10)} ${row.map((n) => n.toFixed(0).padStart(10)).join(" ")}`);
}

console.log(`\ndelay from a change to its change event, ms (median / p90 / max of ${changes})`);
const KINDS = ["open", "move", "open, refresh()"];
console.log(`${"".padEnd(10)} ${KINDS.map((k) => k.padStart(17)).join(" ")}`);
for (const [name, options] of PACES) {
  const cells = [];
  for (const kind of KINDS) {
    const measured = await delays(options, kind);
    const at = (q) => measured[Math.min(measured.length - 1, Math.floor(q * measured.length))];
    cells.push(`${[0.5, 0.9, 1].map((q) => at(q).toFixed(0)).join(" / ")}`.padStart(17));
  }
  console.log(`${name.padEnd(10)} ${cells.join(" ")}`);
}
describeDesktop(undefined);
