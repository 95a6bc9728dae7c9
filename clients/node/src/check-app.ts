#!/usr/bin/env node
// The package's command: `npx tovrin-pelsor-check path/to/My.app [--helpers-dir DIR]` checks a
// built application for what the client will meet at run time, one line per check, and exits 0
// only when every check passes (1 when one fails, 2 for a wrong command line).
import { checkApplication } from "./app-check.js";

const USAGE = "usage: tovrin-pelsor-check path/to/My.app [--helpers-dir DIR]";

function main(args: string[]): number {
  let app: string | undefined;
  let helpersDir: string | undefined;
  for (let i = 0; i < args.length; i++) {
    const arg = args[i] as string;
    if (arg === "--helpers-dir" && i + 1 < args.length) helpersDir = args[++i];
    else if (arg === "--help" || arg === "-h") {
      process.stdout.write(
        `${USAGE}\n  --helpers-dir DIR  the folder the application passes as the helpersDir option (absolute, or relative to the bundle)\n`,
      );
      return 0;
    } else if (app === undefined && !arg.startsWith("-")) app = arg;
    else {
      process.stderr.write(`${USAGE}\n`);
      return 2;
    }
  }
  if (app === undefined) {
    process.stderr.write(`${USAGE}\n`);
    return 2;
  }
  const lines = checkApplication(app, helpersDir);
  for (const line of lines) process.stdout.write(`${line.ok ? "ok  " : "FAIL"}  ${line.text}\n`);
  return lines.every((line) => line.ok) ? 0 : 1;
}

process.exitCode = main(process.argv.slice(2));
