// The package as an application gets it: assembled by scripts/assemble-node-package for this
// machine, packed, and installed from its tarball, offline, into a fresh application folder.
import assert from "node:assert/strict";
import { spawnSync, type SpawnSyncReturns } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { fileURLToPath } from "node:url";
import { realHelpersDir, tempFolder } from "./support.js";

export const root = fileURLToPath(new URL("../../../../", import.meta.url));
export const assemble = path.join(root, "scripts", "assemble-node-package");

export interface RunOptions {
  cwd?: string;
  env?: NodeJS.ProcessEnv;
  timeout?: number;
}

export function run(
  command: string,
  args: string[],
  options: RunOptions = {},
): SpawnSyncReturns<string> {
  return spawnSync(command, args, { encoding: "utf8", ...options });
}

/** Standard output of a command that must succeed. */
export function succeed(command: string, args: string[], options: RunOptions = {}): string {
  const result = run(command, args, options);
  assert.equal(result.status, 0, `${command} ${args.join(" ")}: ${result.stderr}${result.stdout}`);
  return result.stdout;
}

// npm without the registry: a cache of its own, offline.
let npmCache: string | undefined;
export function npm(args: string[], cwd: string): string {
  npmCache ??= tempFolder("tovrin-pelsor-npm-cache-");
  return succeed(
    "npm",
    [...args, "--offline", "--cache", npmCache, "--no-audit", "--no-fund", "--loglevel=error"],
    { cwd },
  );
}

/**
 * A fresh application folder with the package installed from its tarball (the real helpers in
 * it), and the package's folder in its node_modules.
 */
export function installedApplication(): { app: string; installed: string } {
  const app = tempFolder();
  const assembled = path.join(tempFolder(), "package");
  succeed(assemble, ["--for-tests", realHelpersDir(), assembled]);
  const tarball = path.join(
    app,
    npm(["pack", "--silent", "--pack-destination", app], assembled).trim(),
  );
  fs.writeFileSync(
    path.join(app, "package.json"),
    JSON.stringify({ name: "an-application", version: "1.0.0", private: true }),
  );
  npm(["install", tarball], app);
  return { app, installed: path.join(app, "node_modules", "@tovrin-pelsor", "client") };
}
