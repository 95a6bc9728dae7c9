// The package installed from its tarball, in an application that treats it badly: descriptors
// exhausted, the main thread blocked past the time limit, two loops over one watcher, a
// TypeScript project that lists no types. The application must live on, and get every answer
// that arrived.
import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { after, describe, it } from "node:test";
import { installedApplication, root, run } from "./installed.js";
import {
  SLEEPER,
  fakeHelpers,
  installBundle,
  remember,
  stopLaunched,
  tempFolder,
} from "./support.js";

// Launching bundles from a private home folder needs the stand-in; on a Mac only the probe runs.
const standIn = process.platform !== "darwin";
after(stopLaunched);

const { app } = installedApplication();
const home = tempFolder();
const name = `Host ${process.pid}-${Date.now()}`;
installBundle(
  home,
  "Host.app",
  { CFBundleIdentifier: `org.example.host-${process.pid}`, CFBundleName: name },
  SLEEPER,
);
const env: NodeJS.ProcessEnv = { ...process.env, HOME: home };
delete env["TOVRIN_PELSOR_HELPERS_DIR"];

// What each call came to, by its kind: "value", "HelperError CODE launched", or any other error.
const OUTCOME = `
import { HelperError } from "@tovrin-pelsor/client";
export const outcome = (promise) =>
  promise.then(
    (value) => ({ kind: "value", value }),
    (error) => ({
      kind: error instanceof HelperError ? \`HelperError \${error.code} \${error.launched}\` : \`\${error?.name}: \${error?.message}\`,
      name: error?.name,
    }),
  );
export { busy } from ${JSON.stringify(new URL("./busy.js", import.meta.url).href)};
`;

function script(file: string, body: string): string {
  fs.writeFileSync(path.join(app, "outcome.mjs"), OUTCOME);
  fs.writeFileSync(path.join(app, file), body);
  return path.join(app, file);
}

// Runs an application script; it must end by itself, with status 0 and nothing on standard error
// (an uncaught exception or an unhandled rejection would write there and end it with status 1).
function host(command: string, args: string[]): unknown {
  const result = run(command, args, { cwd: app, env, timeout: 120_000 });
  assert.equal(result.status, 0, `status ${result.status} ${result.signal}: ${result.stderr}`);
  assert.equal(result.stderr, "");
  return JSON.parse(result.stdout) as unknown;
}

type Outcome = { kind: string; name?: string; value?: { pid?: number } | null };

function tally(outcomes: Outcome[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const { kind, value } of outcomes) {
    const key = kind === "value" ? `value ${value === null ? "null" : "pid"}` : kind;
    counts[key] = (counts[key] ?? 0) + 1;
  }
  return counts;
}

describe("the installed package in a hostile host", () => {
  it("with descriptors exhausted, every call settles with a HelperError or an answer, and the host lives on", () => {
    const file = script(
      "descriptors.mjs",
      `
import * as fs from "node:fs";
import { launchApplication, probeSettingsWindow } from "@tovrin-pelsor/client";
import { outcome } from "./outcome.mjs";
const [name] = process.argv.slice(2);
const many = await Promise.all(Array.from({ length: 300 }, () => outcome(probeSettingsWindow())));
// Every descriptor taken, then 0 to 4 of them given back for each round of calls.
const held = [];
const takeAll = () => {
  for (;;) {
    try { held.push(fs.openSync("/dev/null", "r")); } catch { return; }
  }
};
const few = [];
for (let left = 0; left <= 4; left++) {
  takeAll();
  for (let i = 0; i < left; i++) fs.closeSync(held.pop());
  const calls = [outcome(probeSettingsWindow())];
  if (name) calls.push(outcome(launchApplication({ name })));
  few.push(...(await Promise.all(calls)));
}
for (const fd of held) fs.closeSync(fd);
// Room for a late event to reach an exception.
await new Promise((resolve) => setTimeout(resolve, 500));
console.log(JSON.stringify({ many, few }));
`,
    );
    const { many, few } = host("/bin/sh", [
      "-c",
      `ulimit -n 256 && exec "$0" "$@"`,
      process.execPath,
      file,
      ...(standIn ? [name] : []),
    ]) as { many: Outcome[]; few: Outcome[] };
    for (const { value } of [...many, ...few]) if (value?.pid) remember(value.pid);
    const counts = tally(many);
    // Some started, some could not: the limit was reached, and nothing else went wrong.
    assert.ok((counts["value null"] ?? 0) > 0, JSON.stringify(counts));
    assert.ok((counts["HelperError SPAWN_FAILED no"] ?? 0) > 0, JSON.stringify(counts));
    assert.equal(
      (counts["value null"] ?? 0) + (counts["HelperError SPAWN_FAILED no"] ?? 0),
      300,
      JSON.stringify(counts),
    );
    // With no descriptor left nothing starts; with a few, whatever happens is a HelperError.
    assert.equal(few[0]?.kind, "HelperError SPAWN_FAILED no", JSON.stringify(few));
    for (const call of few)
      assert.match(
        call.kind,
        /^(value|HelperError [A-Z_]+ (no|unknown|yes))$/,
        JSON.stringify(few),
      );
  });

  it("an answer that arrived while the main thread was blocked past the limit, or before an abort, reaches the caller", () => {
    const file = script(
      "blocked.mjs",
      `
import { launchApplication, probeSettingsWindow } from "@tovrin-pelsor/client";
import { busy, outcome } from "./outcome.mjs";
const [name] = process.argv.slice(2);
const launches = name
  ? Array.from({ length: 6 }, () => outcome(launchApplication({ name }, { timeoutMs: 300 })))
  : [];
const probes = Array.from({ length: 6 }, () => outcome(probeSettingsWindow({ timeoutMs: 300 })));
busy(1000);
const controller = new AbortController();
const shared = Array.from({ length: 20 }, () =>
  outcome(probeSettingsWindow({ signal: controller.signal })),
);
busy(1000);
controller.abort();
console.log(JSON.stringify({ launches: await Promise.all(launches), probes: await Promise.all(probes), shared: await Promise.all(shared) }));
`,
    );
    const { launches, probes, shared } = host(process.execPath, [
      file,
      ...(standIn ? [name] : []),
    ]) as Record<string, Outcome[]>;
    for (const { value } of launches ?? []) if (value?.pid) remember(value.pid);
    if (standIn) assert.deepEqual(tally(launches ?? []), { "value pid": 6 });
    // On a Mac the probe may see a settings window; what matters is that it answered.
    for (const outcomes of [probes ?? [], shared ?? []]) {
      for (const call of outcomes) assert.equal(call.kind, "value", JSON.stringify(call));
    }
    assert.equal(probes?.length, 6);
    assert.equal(shared?.length, 20);
  });

  it("a signal-like object that throws is refused before anything starts, and an abort is an AbortError", () => {
    const marks = tempFolder();
    const helpersDir = fakeHelpers({
      tovrin: `touch '${marks}/tovrin'\nexec sleep 30`,
      pelsor: `touch '${marks}/pelsor'\nexec sleep 30`,
    });
    const file = script(
      "signals.mjs",
      `
import { launchApplication, probeSettingsWindow } from "@tovrin-pelsor/client";
import { outcome } from "./outcome.mjs";
const [helpersDir] = process.argv.slice(2);
const throwing = { aborted: false, addEventListener() { throw new Error("no"); }, removeEventListener() {} };
const refused = await Promise.all([
  outcome(launchApplication({ name: "X" }, { helpersDir, signal: throwing })),
  outcome(probeSettingsWindow({ helpersDir, signal: throwing })),
]);
const controller = new AbortController();
const aborted = outcome(launchApplication({ name: "X" }, { helpersDir, signal: controller.signal }));
setTimeout(() => controller.abort(), 300);
console.log(JSON.stringify({ refused, aborted: await aborted }));
`,
    );
    const { refused, aborted } = host(process.execPath, [file, helpersDir]) as {
      refused: Outcome[];
      aborted: Outcome;
    };
    for (const call of refused) {
      assert.equal(
        call.kind,
        "TypeError: signal must be an AbortSignal: its addEventListener threw",
      );
    }
    assert.deepEqual(aborted, { kind: "HelperError ABORTED unknown", name: "AbortError" });
    assert.deepEqual(fs.readdirSync(marks), ["tovrin"], "refused calls started a helper");
  });

  it("two loops over one watcher: leaving one ends it only, and the watcher stops with the last", () => {
    const dir = tempFolder();
    const helpersDir = fakeHelpers({
      pelsor: [
        `n=$(( $(cat '${dir}/count' 2>/dev/null || echo 0) + 1 ))`,
        `echo $n > '${dir}/count'`,
        `echo '{"bounds":{"x":'$n',"y":0,"width":800,"height":600},"visible":true}'`,
      ].join("\n"),
    });
    const file = script(
      "loops.mjs",
      `
import { watchSettingsWindow } from "@tovrin-pelsor/client";
const [helpersDir] = process.argv.slice(2);
const watcher = watchSettingsWindow({ helpersDir, intervalMs: 20 });
const loop = async (count) => {
  const seen = [];
  for await (const value of watcher) {
    seen.push(value.bounds.x);
    if (seen.length === count) break;
  }
  return seen;
};
const [short, long] = await Promise.all([loop(1), loop(3)]);
console.log(JSON.stringify({ short, long, stopped: watcher.stopped }));
`,
    );
    // The host also ends by itself: nothing of the watcher keeps it alive.
    assert.deepEqual(host(process.execPath, [file, helpersDir]), {
      short: [1],
      long: [1, 2, 3],
      stopped: true,
    });
  });

  it('compiles in a strict TypeScript project that lists no types ("types": [])', () => {
    const project = path.join(app, "typed");
    fs.mkdirSync(project, { recursive: true });
    fs.writeFileSync(
      path.join(project, "tsconfig.json"),
      JSON.stringify({
        compilerOptions: {
          strict: true,
          exactOptionalPropertyTypes: true,
          module: "nodenext",
          moduleResolution: "nodenext",
          noEmit: true,
          skipLibCheck: false,
          types: [],
          // Where @types/node lies here; an application would have it in its own node_modules.
          typeRoots: [path.join(root, "clients", "node", "node_modules", "@types")],
        },
        files: ["main.mts", "main.cts"],
      }),
    );
    const use = `
const watcher = watchSettingsWindow({ intervalMs: 500, env: { PATH: "/usr/bin" } });
watcher.on("change", (value: ProbeResult) => value?.bounds.width);
const launched: Promise<LaunchedApplication> = launchApplication({ name: "Calculator" });
launched.catch((error: unknown) => error instanceof HelperError && error.code === "ABORTED");
`;
    fs.writeFileSync(
      path.join(project, "main.mts"),
      `import { HelperError, launchApplication, watchSettingsWindow, type LaunchedApplication, type ProbeResult } from "@tovrin-pelsor/client";\n${use}`,
    );
    fs.writeFileSync(
      path.join(project, "main.cts"),
      `import client = require("@tovrin-pelsor/client");\nconst { HelperError, launchApplication, watchSettingsWindow } = client;\ntype LaunchedApplication = client.LaunchedApplication;\ntype ProbeResult = client.ProbeResult;\n${use}`,
    );
    const tsc = path.join(root, "clients", "node", "node_modules", "typescript", "bin", "tsc");
    const result = run(process.execPath, [tsc, "-p", project]);
    assert.equal(result.status, 0, result.stdout + result.stderr);
  });
});
