// Finishes the two builds in DIST (dist/esm and dist/cjs): writes into each the module that
// knows where that build lies (src/place.ts declares it), and marks the CommonJS build's folder
// as CommonJS, the package itself being an ES module package.
// Usage: node tools/finish-build.cjs DIST
const fs = require("node:fs");
const path = require("node:path");
const dist = process.argv[2];
const note = "// Written by tools/finish-build.cjs: the folder of this build.\n";

fs.writeFileSync(
  path.join(dist, "esm", "place.js"),
  note +
    'import { dirname } from "node:path";\n' +
    'import { fileURLToPath } from "node:url";\n' +
    "const url = import.meta.url;\n" +
    "// A bundler may leave no URL, or one that is no file's.\n" +
    'export const buildFolder = typeof url === "string" && url.startsWith("file:") ? dirname(fileURLToPath(url)) : undefined;\n',
);
fs.writeFileSync(
  path.join(dist, "cjs", "place.js"),
  '"use strict";\n' +
    note +
    'Object.defineProperty(exports, "__esModule", { value: true });\n' +
    'exports.buildFolder = typeof __dirname === "string" ? __dirname : undefined;\n',
);
fs.writeFileSync(path.join(dist, "cjs", "package.json"), '{"type":"commonjs"}\n');
