#!/usr/bin/env node
// The package's command: `npx tovrin-pelsor-check path/to/My.app [--helpers-dir DIR]` checks a
// built application for what the client will meet at run time, one line per check, and exits 0
// only when every check passes (1 when one fails, 2 for a wrong command line).
import { checkCommand } from "./app-check.js";

process.exitCode = checkCommand(
  process.argv.slice(2),
  (text) => process.stdout.write(text),
  (text) => process.stderr.write(text),
);
