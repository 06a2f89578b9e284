// Writes a page script with its whitespace and comments gone and its local names shortened, so that the page
// downloads less; the readable source stays in web/. Top-level names are kept, since the page's scripts share
// them. Run by the web build with Debian's terser on NODE_PATH.
//
//   node minify_script.js SOURCE OUTPUT
"use strict";
const { readFileSync, writeFileSync } = require("node:fs");
const { minify } = require("terser");

const [source, output] = process.argv.slice(2);
minify(readFileSync(source, "utf8"), { compress: true, mangle: true, ecma: 2020 })
  .then((result) => writeFileSync(output, result.code))
  .catch((error) => {
    console.error(`minify_script.js: ${source}: ${error.message}`);
    process.exit(1);
  });
