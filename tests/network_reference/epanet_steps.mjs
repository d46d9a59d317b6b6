// Runs an EPANET extended-period hydraulic simulation of an ".inp" file with the epanet-js
// package, setting its tanks' levels before the solves at the times a levels file names, and
// prints after each of those solves a line "time <t>" followed by one line each
// "node <id> <head m>" and "link <id> <flow m3/s> <status>" (status 1 open, 0 closed; flows
// given in litres per second in the file, FLOW UNITS LPS), then "solve_seconds <t>".
// The levels file holds lines "<t> <tank id> <level m above its bottom>"; a time with no
// tank is given as "<t> - 0". Lines "<t> status <link id> <0|1>" close or open a valve or pump
// for the solve at t alone (a valve then keeps no setting; after the solve its setting is put
// back, a pump or pipe opened again), and lines "<t> demand <junction id> <base demand l/s>" give a
// junction that base demand for that solve alone.
//   node epanet_steps.mjs <package folder> <file.inp> <levels file>
import fs from "fs";
import path from "path";
import { pathToFileURL } from "url";

const [packageFolder, inpFile, levelsFile] = process.argv.slice(2);
const entry = path.join(packageFolder, "node_modules", "epanet-js", "dist", "index.mjs");
const { Project, Workspace, NodeProperty, LinkProperty, LinkType, CountType } = await import(
  pathToFileURL(entry).href
);
const levels = new Map();
const forced = new Map();
for (const line of fs.readFileSync(levelsFile, "utf8").split("\n")) {
  const [t, id, level, value] = line.trim().split(/\s+/);
  if (t === undefined || t === "") continue;
  const time = Number(t);
  if (!levels.has(time)) levels.set(time, []);
  if (id === "status" || id === "demand") {
    if (!forced.has(time)) forced.set(time, []);
    forced.get(time).push([id, level, Number(value)]);
  } else if (id !== "-") {
    levels.get(time).push([id, Number(level)]);
  }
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
  // What the solve at this time is given alone, and how each is undone after it.
  const undo = [];
  for (const [kind, id, value] of forced.get(now) ?? []) {
    if (kind === "demand") {
      const i = model.getNodeIndex(id);
      const base = model.getBaseDemand(i, 1);
      model.setBaseDemand(i, 1, value);
      undo.push(() => model.setBaseDemand(i, 1, base));
      continue;
    }
    const i = model.getLinkIndex(id);
    const setting = model.getLinkValue(i, LinkProperty.Setting);
    const valve = model.getLinkType(i) >= LinkType.PRV;
    model.setLinkValue(i, LinkProperty.Status, value);
    undo.push(() =>
      valve ? model.setLinkValue(i, LinkProperty.Setting, setting)
            : model.setLinkValue(i, LinkProperty.Status, 1));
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
  for (const u of undo) u();
  step = model.nextH();
  now = t + step;
} while (step > 0);
model.closeH();
const seconds = Number(process.hrtime.bigint() - start) * 1e-9;
lines.push(`solve_seconds ${seconds}`);
model.close();
process.stdout.write(lines.join("\n") + "\n");
