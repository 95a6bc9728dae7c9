// What the Node.js client's benchmarks share: the built client, and the
// folder of the built programs (the first argument, by default build-programs/bin, where the
// preset "programs" builds).
import * as path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const client = await import(path.join(root, "clients/node/dist/esm/index.js")).catch(() => {
  console.error("build the client first: cd clients/node && npm ci && npm run build");
  process.exit(2);
});
export const bin = path.resolve(process.argv[2] ?? path.join(root, "build-programs/bin"));
