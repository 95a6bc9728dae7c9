// Starts one helper and collects what it writes: the one spawn path of the package.
import { spawn, type ChildProcess } from "node:child_process";

/** How a run ended when the helper ran to its end. */
export interface Finished {
  stdout: Buffer;
  exitCode: number | null;
  signal: NodeJS.Signals | null;
}

/** How a run ended when the package ended it, or it never started. */
export class RunFailure {
  constructor(
    readonly kind: "TIMEOUT" | "ABORTED" | "SPAWN_FAILED" | "TOO_LONG" | "UNREADABLE",
    /** Whether the helper process existed (so that it may have done something). */
    readonly started: boolean,
    readonly cause?: unknown,
  ) {}
}

// One "abort" listener per signal, however many runs share it: an application may well start
// dozens of calls with one signal, and EventTarget warns past ten listeners. The listener goes
// when the last run that shares it settles.
const abortWaiters = new WeakMap<
  AbortSignal,
  { callbacks: Set<() => void>; listener: () => void }
>();

/**
 * Calls `callback` once when `signal` aborts; the function it returns takes the callback back and
 * never throws. When `signal.addEventListener` throws, throws a TypeError, having kept nothing.
 */
export function onAbort(signal: AbortSignal, callback: () => void): () => void {
  let entry = abortWaiters.get(signal);
  if (entry === undefined) {
    const callbacks = new Set<() => void>();
    // Each callback takes itself back, the last one the listener too.
    const listener = (): void => {
      for (const waiting of callbacks) waiting();
    };
    try {
      signal.addEventListener("abort", listener);
    } catch (error) {
      throw new TypeError("signal must be an AbortSignal: its addEventListener threw", {
        cause: error,
      });
    }
    entry = { callbacks, listener };
    abortWaiters.set(signal, entry);
  }
  const { callbacks, listener } = entry;
  callbacks.add(callback);
  return () => {
    if (!callbacks.delete(callback) || callbacks.size > 0) return;
    abortWaiters.delete(signal);
    try {
      signal.removeEventListener("abort", listener);
    } catch {
      // A signal-like object that fails here keeps a listener that now calls nothing.
    }
  };
}

/** The signal's reason, or undefined when reading it fails. */
export function reasonOf(signal: AbortSignal): unknown {
  let reason: unknown;
  try {
    reason = signal.reason;
  } catch {
    // A signal-like object without one.
  }
  return reason;
}

export interface RunOptions {
  timeoutMs: number;
  signal?: AbortSignal | undefined;
  env?: NodeJS.ProcessEnv | undefined;
  maxBytes: number;
}

/**
 * Runs `file` with `args`, no shell, standard input and error ignored, and reads standard output
 * to its end. Settles exactly once, and never throws, not even later from an event: with the
 * output once the helper has exited and its output has ended, or with a RunFailure. At the time
 * limit and on abort, an answer that has already arrived still wins (the event loop may have been
 * too busy to read it); otherwise the helper (and only the helper) is killed with SIGKILL and the
 * promise settles without waiting for the helper's end. Output past `maxBytes` kills it at once.
 * Rejects with onAbort's TypeError, having started nothing, for a signal that cannot be listened to.
 */
export function runHelper(
  file: string,
  args: readonly string[],
  options: RunOptions,
): Promise<Finished> {
  return new Promise<Finished>((resolve, reject) => {
    const { signal } = options;
    // Assigned before anything below can call for it: every call comes from an event.
    let child: ChildProcess;
    let killed = false;
    let exit: Pick<Finished, "exitCode" | "signal"> | null = null;
    let ended = false;
    const chunks: Buffer[] = [];
    let size = 0;
    let stopWaiting = (): void => {};

    // Called again, it changes nothing: the promise has settled, the timer is cleared and the
    // abort callback taken back.
    const settle = (outcome: Finished | RunFailure): void => {
      clearTimeout(timer);
      stopWaiting();
      if (outcome instanceof RunFailure) reject(outcome);
      else resolve(outcome);
    };
    // Once the helper has exited Node.js holds no handle for it and kill() does nothing: never
    // another process that took its pid. What the helper started may hold the pipe open: let go
    // of it now. Only once: a kill that fails is reported by an "error" event, which ends here.
    const fail = (failure: RunFailure): void => {
      settle(failure);
      if (killed) return;
      killed = true;
      try {
        child.kill("SIGKILL");
      } catch {
        // Nothing more can be done about it; the promise has settled.
      }
      child.stdout?.destroy();
    };
    const finishIfDone = (): void => {
      if (exit !== null && ended) settle({ stdout: Buffer.concat(chunks, size), ...exit });
    };
    // The helper's exit and the end of its output may be waiting behind a busy event loop, for
    // which the timer or the abort came first: the loop reads them before the limit decides,
    // three turns later. With the main thread blocked past the limit, one turn loses them
    // (measured) and two keep them; the third is for a limit that came late in a turn, in a
    // callback for I/O, after that turn's poll.
    // (A second limit, an abort after the time limit, fails a call that has failed already.)
    const expire = (failure: RunFailure): void => {
      let checks = 3;
      const check = (): void => {
        if (--checks > 0) setImmediate(check);
        else fail(failure);
      };
      setImmediate(check);
    };

    const timer = setTimeout(() => expire(new RunFailure("TIMEOUT", true)), options.timeoutMs);
    if (signal !== undefined) {
      try {
        // Before the start, so that a signal that cannot be listened to starts nothing. The
        // callers have checked that it is not aborted yet.
        stopWaiting = onAbort(signal, () =>
          expire(new RunFailure("ABORTED", true, reasonOf(signal))),
        );
      } catch (error) {
        clearTimeout(timer);
        reject(error);
        return;
      }
    }
    try {
      child = spawn(file, args, {
        shell: false,
        stdio: ["ignore", "pipe", "ignore"],
        env: options.env ?? process.env,
      });
    } catch (error) {
      // E2BIG, arguments or environment with NUL bytes, and the like are thrown, not emitted.
      settle(new RunFailure("SPAWN_FAILED", false, error));
      return;
    }

    const started = child.pid !== undefined;
    child.on("error", (error) => fail(new RunFailure("SPAWN_FAILED", started, error)));
    child.on("exit", (exitCode, exitSignal) => {
      exit = { exitCode, signal: exitSignal };
      finishIfDone();
    });
    // With no descriptors left, Node.js gives a child that never started and has no pipe (not
    // even null), and reports the error (EMFILE) by the event above.
    const stdout = child.stdout as ChildProcess["stdout"] | undefined;
    if (!stdout) return;
    // No data comes once the pipe has been let go of.
    stdout.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size <= options.maxBytes) chunks.push(chunk);
      else fail(new RunFailure("TOO_LONG", true));
    });
    stdout.on("end", () => {
      ended = true;
      finishIfDone();
    });
    stdout.on("error", (error) => fail(new RunFailure("UNREADABLE", true, error)));
  });
}
