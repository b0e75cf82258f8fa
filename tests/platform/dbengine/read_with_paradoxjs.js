// Prints the records of a Paradox table as paradox.js decodes them: one line per record,
// fields separated by tabs, each "name=value" with the value JSON-encoded ("null" for blank).
// Only types paradox.js decodes are printed (alpha, short, long, money, number, autoinc).
const path = require("path");
const fs = require("fs");
const ParadoxTable = require(path.join(process.argv[2], "paradox.js"));
const table = new ParadoxTable(fs.readFileSync(process.argv[3]));
const decoded = new Set([1, 3, 4, 5, 6, 22]);
for (const record of table.findRecords({ disableWarning: true })) {
    const cells = [];
    for (const name of Object.keys(record)) {
        const field = record[name];
        if (!decoded.has(field.type)) continue;
        let value = field.value;
        if (field.type === 1) value = value.replace(/\0+$/g, "");
        if (value === false || value === undefined) value = null;
        cells.push(name + "=" + JSON.stringify(value));
    }
    console.log(cells.join("\t"));
}
