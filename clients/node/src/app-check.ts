// Checks a built macOS application for what the client will meet at run time: both helpers where
// the client looks for them, executable, universal, each architecture signed with the hardened
// runtime, and entitlements that fit the application. What a user would otherwise learn from a
// failed start on someone else's Mac.
import { statSync } from "node:fs";
import * as path from "node:path";
import {
  CPU_TYPE_ARM64,
  CPU_TYPE_X86_64,
  CS_ADHOC,
  CS_LINKER_SIGNED,
  CS_RUNTIME,
  MAX_READ,
  readFile,
  readMachO,
  type Entitlements,
  type Slice,
} from "./macho.js";
import { insideAsar } from "./locate.js";
import type { HelperName } from "./protocol.js";

export interface CheckLine {
  ok: boolean;
  text: string;
}

const HELPERS: HelperName[] = ["tovrin", "pelsor"];
/** Where the package lies, seen from the application's Resources folder. */
const PACKAGE_PATH = ["node_modules", "@tovrin-pelsor", "client", "helpers", "darwin"];
const SANDBOX = "com.apple.security.app-sandbox";
const INHERIT = "com.apple.security.inherit";

function isFile(file: string): boolean {
  try {
    return statSync(file).isFile();
  } catch {
    return false;
  }
}

// The main executable's name: CFBundleExecutable of an XML Info.plist, else the bundle's name.
function mainExecutable(app: string): string {
  const fallback = path.join(app, "Contents", "MacOS", path.basename(app).replace(/\.app$/i, ""));
  // At most MAX_READ bytes of it.
  const info = readFile(
    path.join(app, "Contents", "Info.plist"),
    (bytes) => bytes.read(0, Math.min(bytes.size, MAX_READ))?.toString("utf8") ?? null,
    () => null,
  );
  const named =
    info === null
      ? undefined
      : /<key>CFBundleExecutable<\/key>\s*<string>([^<]+)<\/string>/.exec(info)?.[1];
  if (named === undefined || /[/\\]|^\.\.?$/.test(named)) return fallback;
  return path.join(app, "Contents", "MacOS", named);
}

/**
 * Whether `relative` (path components below Contents/Resources) lies packed inside app.asar, not
 * unpacked beside it; null when the archive cannot be read.
 */
function packedInArchive(archive: string, relative: string[]): boolean | null {
  // The header: a pickle of the pickle's size (4, its length), then a pickle of the JSON text, of
  // at most MAX_READ bytes.
  const text = readFile(
    archive,
    (bytes) => {
      const head = bytes.read(0, 16);
      if (head === null || head.readUInt32LE(0) !== 4) return null;
      return bytes.read(16, head.readUInt32LE(12));
    },
    () => null,
  );
  if (text === null) return null;
  let node: unknown;
  try {
    node = JSON.parse(text.toString("utf8"));
  } catch {
    return null;
  }
  for (const component of relative) {
    const files = (node as { files?: unknown } | null)?.files;
    if (typeof files !== "object" || files === null || !Object.hasOwn(files, component))
      return false;
    node = (files as Record<string, unknown>)[component];
  }
  return (node as { unpacked?: unknown } | null)?.unpacked !== true;
}

function archList(slices: Slice[]): string {
  return slices.map((slice) => slice.arch).join(", ");
}

function describeEntitlements(entitlements: Entitlements | null): string {
  if (entitlements === null || entitlements.size === 0) return "none";
  return [...entitlements]
    .map(([key, value]) => (value === true ? key : `${key}=${String(value)}`))
    .join(", ");
}

// Whether the entitlements are exactly the sandbox pair, both true.
function sandboxPair(entitlements: Entitlements | null): boolean {
  return (
    entitlements !== null &&
    entitlements.size === 2 &&
    entitlements.get(SANDBOX) === true &&
    entitlements.get(INHERIT) === true
  );
}

/** What the application's own executable says: whether it is sandboxed, how it is signed. */
interface Application {
  sandboxed: boolean;
  /** Signed with a certificate (not ad hoc): its helpers must be too. */
  identity: boolean;
}

function checkMain(app: string, lines: CheckLine[]): Application | null {
  const file = mainExecutable(app);
  const name = path.relative(app, file);
  const macho = readMachO(file);
  if (macho.kind === "unreadable") {
    lines.push({ ok: false, text: `the application's executable ${name}: ${macho.problem}` });
    return null;
  }
  const signature = macho.slices.find((slice) => slice.signature !== null)?.signature ?? null;
  const entitlements = signature?.entitlements ?? null;
  const application = {
    sandboxed: entitlements?.get(SANDBOX) === true,
    identity: signature !== null && (signature.flags & CS_ADHOC) === 0 && signature.cms,
  };
  lines.push({
    ok: true,
    text:
      `the application's executable ${name}: ${application.sandboxed ? "sandboxed" : "not sandboxed"}, ` +
      `signed ${signature === null ? "not at all" : application.identity ? `by team ${signature.teamId ?? "unknown"}` : "ad hoc"}`,
  });
  return application;
}

function checkHelper(
  app: string,
  helper: HelperName,
  folders: string[],
  application: Application | null,
  lines: CheckLine[],
): void {
  const files = folders.map((folder) => path.join(folder, helper));
  const file = files.find(isFile);
  if (file === undefined) {
    const resources = path.join(app, "Contents", "Resources");
    const archived = packedInArchive(path.join(resources, "app.asar"), [...PACKAGE_PATH, helper]);
    lines.push({
      ok: false,
      text:
        `${helper}: not where the client looks (${files.map((f) => path.relative(app, f)).join(", ")})` +
        (archived === true
          ? `; it lies inside app.asar, from which no program can be started: add "node_modules/@tovrin-pelsor/client/helpers/**" to the packager's asarUnpack patterns`
          : ""),
    });
    return;
  }
  lines.push({ ok: true, text: `${helper}: found at ${path.relative(app, file)}` });

  let mode = 0;
  try {
    mode = statSync(file).mode;
  } catch {
    // Gone since it was found: as good as not executable.
  }
  lines.push(
    (mode & 0o111) === 0o111
      ? { ok: true, text: `${helper}: executable` }
      : { ok: false, text: `${helper}: not executable (mode ${(mode & 0o777).toString(8)})` },
  );

  const macho = readMachO(file);
  if (macho.kind === "unreadable") {
    lines.push({ ok: false, text: `${helper}: not a Mach-O program: ${macho.problem}` });
    return;
  }
  const broken = macho.slices.filter((slice) => slice.problem !== null);
  for (const slice of broken) {
    lines.push({ ok: false, text: `${helper} (${slice.arch}): ${slice.problem ?? ""}` });
  }
  const cpus = new Set(macho.slices.map((slice) => slice.arch));
  lines.push(
    cpus.has("arm64") && cpus.has("x86_64")
      ? { ok: true, text: `${helper}: universal (${archList(macho.slices)})` }
      : {
          ok: false,
          text: `${helper}: not universal: ${archList(macho.slices)}, where arm64 and x86_64 are needed`,
        },
  );
  const slices = macho.slices.filter(
    (slice) =>
      slice.problem === null &&
      (slice.cpuType === CPU_TYPE_ARM64 || slice.cpuType === CPU_TYPE_X86_64),
  );
  if (slices.length === 0) return;

  const unsigned: string[] = [];
  for (const slice of slices) {
    const signature = slice.signature;
    if (signature === null) unsigned.push(`${slice.arch} is not signed`);
    else if ((signature.flags & CS_LINKER_SIGNED) !== 0)
      unsigned.push(`${slice.arch} carries only the linker's signature`);
    else if ((signature.flags & CS_RUNTIME) === 0)
      unsigned.push(`${slice.arch} is signed without the hardened runtime`);
    else if (application?.identity === true && !signature.cms)
      unsigned.push(
        `${slice.arch} is signed ad hoc inside an application signed with a certificate, which notarisation refuses`,
      );
  }
  const first = slices[0]?.signature;
  lines.push(
    unsigned.length === 0 && first
      ? {
          ok: true,
          text: `${helper}: signed with the hardened runtime (${archList(slices)}), ${first.cms ? `team ${first.teamId ?? "unknown"}` : "ad hoc"}`,
        }
      : { ok: false, text: `${helper}: ${unsigned.join("; ")}` },
  );

  // Inside a sandboxed application exactly the sandbox pair: the App Store takes nothing else,
  // and without it the helper is not sandboxed as the system requires. Outside one, no sandbox
  // key: a helper with app-sandbox alone runs in a sandbox of its own, and one with inherit is
  // ended at once, its parent having no sandbox to hand on. Other keys (a packager's set for
  // Electron's own helpers, such as allow-jit) change nothing the helpers do: they pass, named,
  // since the helpers need none.
  const wrong: string[] = [];
  const extra = new Set<string>();
  for (const slice of slices) {
    const entitlements = slice.signature?.entitlements ?? null;
    if (application?.sandboxed === true) {
      if (!sandboxPair(entitlements)) {
        wrong.push(
          `${slice.arch} has ${describeEntitlements(entitlements)}; inside a sandboxed application exactly ${SANDBOX} and ${INHERIT}`,
        );
      }
    } else if (entitlements?.has(SANDBOX) === true || entitlements?.has(INHERIT) === true) {
      wrong.push(
        `${slice.arch} has ${describeEntitlements(entitlements)}; in an application that is not sandboxed a helper has no sandbox key` +
          (entitlements.get(INHERIT) === true
            ? ` (${INHERIT} in a process whose parent is not sandboxed ends it at once)`
            : ""),
      );
    } else {
      for (const key of entitlements?.keys() ?? []) extra.add(key);
    }
  }
  const fitting =
    application?.sandboxed === true
      ? "the sandbox pair"
      : extra.size === 0
        ? "none"
        : `${[...extra].join(", ")}: not needed by the helpers, and harmless; none is better`;
  lines.push(
    wrong.length === 0
      ? { ok: true, text: `${helper}: entitlements fit the application (${fitting})` }
      : { ok: false, text: `${helper}: entitlements: ${wrong.join("; ")}` },
  );
}

/**
 * The checks of the application bundle at `app`, one line each. `helpersDir`, when given, is the
 * folder the application passes as the helpersDir option (absolute, or relative to the bundle).
 */
export function checkApplication(app: string, helpersDir?: string): CheckLine[] {
  let isBundle = false;
  try {
    isBundle = statSync(path.join(app, "Contents")).isDirectory();
  } catch {
    // Answered below.
  }
  if (!isBundle)
    return [{ ok: false, text: `${app}: not an application bundle (no Contents folder)` }];
  if (helpersDir !== undefined && insideAsar(helpersDir)) {
    return [
      {
        ok: false,
        text: `${helpersDir}: inside an asar archive, from which no program can be started`,
      },
    ];
  }

  // Where the client looks, in its order: the folder it is given; else the application's
  // Contents/MacOS and Contents/Helpers, then the package's own folder, unpacked beside the
  // archive, or in the application's folder where there is no archive.
  const folders =
    helpersDir !== undefined
      ? [path.resolve(app, helpersDir)]
      : [
          path.join(app, "Contents", "MacOS"),
          path.join(app, "Contents", "Helpers"),
          path.join(app, "Contents", "Resources", "app.asar.unpacked", ...PACKAGE_PATH),
          path.join(app, "Contents", "Resources", "app", ...PACKAGE_PATH),
        ];
  const lines: CheckLine[] = [];
  const application = checkMain(app, lines);
  for (const helper of HELPERS) checkHelper(app, helper, folders, application, lines);
  return lines;
}

const USAGE = "usage: tovrin-pelsor-check path/to/My.app [--helpers-dir DIR]";

/**
 * The command `tovrin-pelsor-check` on its arguments: one line per check written to `out` (the
 * usage to `err` for a wrong command line), and the exit status: 0 only when every check passes,
 * 1 when one fails, 2 for a wrong command line.
 */
export function checkCommand(
  args: readonly string[],
  out: (text: string) => void,
  err: (text: string) => void,
): number {
  let app: string | undefined;
  let helpersDir: string | undefined;
  for (let i = 0; i < args.length; i++) {
    const arg = args[i] as string;
    if (arg === "--helpers-dir" && i + 1 < args.length) helpersDir = args[++i];
    else if (arg === "--help" || arg === "-h") {
      out(
        `${USAGE}\n  --helpers-dir DIR  the folder the application passes as the helpersDir option (absolute, or relative to the bundle)\n`,
      );
      return 0;
    } else if (app === undefined && !arg.startsWith("-")) app = arg;
    else {
      err(`${USAGE}\n`);
      return 2;
    }
  }
  if (app === undefined) {
    err(`${USAGE}\n`);
    return 2;
  }
  const lines = checkApplication(app, helpersDir);
  for (const line of lines) out(`${line.ok ? "ok  " : "FAIL"}  ${line.text}\n`);
  return lines.every((line) => line.ok) ? 0 : 1;
}
