// Blocking the main thread, as an application busy with something else does. Imports nothing but
// node:fs, so that an application's script can load it too.
import * as fs from "node:fs";

/** Whether the process `pid` has exited (gone, or a zombie), by Linux's /proc. */
export function exited(pid: string): boolean {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat[stat.lastIndexOf(")") + 2] === "Z";
  } catch {
    return true;
  }
}

/**
 * Blocks for `ms`, and on until every child of this process has exited (so that what a helper
 * wrote has arrived), where the system tells: on Linux an exited child stays a zombie until the
 * blocked event loop reaps it.
 */
export function busy(ms: number): void {
  const until = Date.now() + ms;
  while (Date.now() < until);
  const tasks = "/proc/self/task";
  const end = Date.now() + 60_000;
  while (fs.existsSync(tasks) && Date.now() < end) {
    const children = fs
      .readdirSync(tasks)
      .flatMap((task) => fs.readFileSync(`${tasks}/${task}/children`, "utf8").split(" "))
      .filter((pid) => pid !== "");
    if (children.every(exited)) return;
  }
}
