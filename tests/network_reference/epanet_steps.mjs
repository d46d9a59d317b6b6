// Runs an EPANET extended-period hydraulic simulation of an ".inp" file with the epanet-js
// package, setting its tanks' levels before the solves at the times a levels file names, and
// prints after each of those solves a line "time <t>" followed by one line each
// "node <id> <head m>" and "link <id> <flow m3/s> <status>" (status 1 open, 0 closed; flows
// given in litres per second in the file, FLOW UNITS LPS), then "solve_seconds <t>".
// The levels file holds lines "<t> <tank id> <level m above its bottom>"; a time with no
// tank is given as "<t> - 0".
//   node epanet_steps.mjs <package folder> <file.inp> <levels file>
import fs from "fs";
import path from "path";
import { pathToFileURL } from "url";

const [packageFolder, inpFile, levelsFile] = process.argv.slice(2);
const entry = path.join(packageFolder, "node_modules", "epanet-js", "dist", "index.mjs");
const { Project, Workspace, NodeProperty, LinkProperty, CountType } = await import(
  pathToFileURL(entry).href
);
const levels = new Map();
for (const line of fs.readFileSync(levelsFile, "utf8").split("\n")) {
  const [t, id, level] = line.trim().split(/\s+/);
  if (t === undefined || t === "") continue;
  const time = Number(t);
  if (!levels.has(time)) levels.set(time, []);
  if (id !== "-") levels.get(time).push([id, Number(level)]);
}

const ws = new Workspace();
await ws.loadModule();
const model = new Project(ws);
ws.writeFile("net.inp", fs.readFileSync(inpFile));
try {
  model.open("net.inp", "report.rpt", "out.bin");
} catch (e) {
  // The report says what the input got wrong.
  process.stderr.write(ws.readFile("report.rpt"));
  throw e;
}
const lines = [];
const nodes = model.getCount(CountType.NodeCount);
const links = model.getCount(CountType.LinkCount);
const start = process.hrtime.bigint();
model.openH();
model.initH(0);
let now = 0;
let step = 0;
do {
  const set = levels.get(now);
  if (set) {
    for (const [id, level] of set) {
      model.setNodeValue(model.getNodeIndex(id), NodeProperty.TankLevel, level);
    }
  }
  const t = model.runH();
  if (levels.has(t)) {
    lines.push(`time ${t}`);
    for (let i = 1; i <= nodes; i++) {
      lines.push(`node ${model.getNodeId(i)} ${model.getNodeValue(i, NodeProperty.Head).toPrecision(17)}`);
    }
    for (let i = 1; i <= links; i++) {
      const q = model.getLinkValue(i, LinkProperty.Flow) / 1000.0;
      const status = model.getLinkValue(i, LinkProperty.Status);
      lines.push(`link ${model.getLinkId(i)} ${q.toPrecision(17)} ${status}`);
    }
  }
  step = model.nextH();
  now = t + step;
} while (step > 0);
model.closeH();
const seconds = Number(process.hrtime.bigint() - start) * 1e-9;
lines.push(`solve_seconds ${seconds}`);
model.close();
process.stdout.write(lines.join("\n") + "\n");
