// Prints a Paradox table as paradox.js decodes it, for tests/support/paradox_readers.cpp.
// Usage: node read_with_paradoxjs.js NODE_MODULES TABLE.DB
// Output, tab-separated, one line each:
//   F <type> <size> <decoded 0|1> <name as JSON>      per field, in file order
//   R <value as JSON>...                                per record, one value per field
// A value is null when blank and for the types paradox.js leaves undecoded.
"use strict";
const path = require("path");
const fs = require("fs");
const ParadoxTable = require(path.join(process.argv[2], "paradox.js"));

// alpha, short, long, currency, number, autoincrement
const decoded = new Set([1, 3, 4, 5, 6, 22]);

const table = new ParadoxTable(fs.readFileSync(process.argv[3]));
const fields = table.TFldInfoRecArray;
const lines = [];
for (const field of fields) {
    const type = field.getType();
    lines.push(["F", type, field.getSize(), decoded.has(type) ? 1 : 0, JSON.stringify(field.name)].join("\t"));
}
for (const record of table.findRecords({ disableWarning: true })) {
    const cells = ["R"];
    for (const field of fields) {
        const cell = record[field.name];
        let value = decoded.has(cell.type) ? cell.value : null;
        if (typeof value === "string") value = value.replace(/\0+$/, "");
        // paradox.js gives false or undefined for some blank values
        if (value === false || value === undefined) value = null;
        cells.push(JSON.stringify(value));
    }
    lines.push(cells.join("\t"));
}
process.stdout.write(lines.length ? lines.join("\n") + "\n" : "");
