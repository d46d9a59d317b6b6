// Runs one EPANET hydraulic solve of an ".inp" file with the epanet-js package and prints,
// one line each, "node <id> <head m>" and "link <id> <flow m3/s>", then "solve_seconds <t>",
// the time of the solve alone (open and close excluded). Flows are given in litres per second
// in the file (FLOW UNITS LPS) and printed in m3/s.
//   node epanet_solve.mjs <package folder> <file.inp>
import fs from "fs";
import path from "path";
import { pathToFileURL } from "url";

const [packageFolder, inpFile] = process.argv.slice(2);
const entry = path.join(packageFolder, "node_modules", "epanet-js", "dist", "index.mjs");
const { Project, Workspace, NodeProperty, LinkProperty, CountType } = await import(
  pathToFileURL(entry).href
);

const ws = new Workspace();
await ws.loadModule();
const model = new Project(ws);
ws.writeFile("net.inp", fs.readFileSync(inpFile));
model.open("net.inp", "report.rpt", "out.bin");
const start = process.hrtime.bigint();
model.solveH();
const seconds = Number(process.hrtime.bigint() - start) * 1e-9;
const lines = [];
for (let i = 1; i <= model.getCount(CountType.NodeCount); i++) {
  lines.push(`node ${model.getNodeId(i)} ${model.getNodeValue(i, NodeProperty.Head).toPrecision(17)}`);
}
for (let i = 1; i <= model.getCount(CountType.LinkCount); i++) {
  const q = model.getLinkValue(i, LinkProperty.Flow) / 1000.0;
  lines.push(`link ${model.getLinkId(i)} ${q.toPrecision(17)}`);
}
lines.push(`solve_seconds ${seconds}`);
model.close();
process.stdout.write(lines.join("\n") + "\n");
