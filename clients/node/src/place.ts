// Where this build of the package lies. Only the build itself can tell: an ES module reads its
// `import.meta.url`, a CommonJS one its `__dirname`, and neither compiles as the other. So
// tools/finish-build.cjs writes this module's code into each build; the compiler reads only this.

/** The absolute path of the folder holding this build's modules (`dist/esm` or `dist/cjs`). */
export declare const buildFolder: string | undefined;
