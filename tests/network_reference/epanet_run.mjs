// Runs an EPANET extended-period hydraulic simulation of an ".inp" file with the epanet-js
// package and prints, at each of the given times (s), a line "time <t>" followed by one line
// each "node <id> <head m>" and "link <id> <flow m3/s>" (flows given in litres per second in
// the file, FLOW UNITS LPS), then "solve_seconds <t>", the time of the run alone.
//   node epanet_run.mjs <package folder> <file.inp> <t1,t2,...>
import fs from "fs";
import path from "path";
import { pathToFileURL } from "url";

const [packageFolder, inpFile, timeList] = process.argv.slice(2);
const entry = path.join(packageFolder, "node_modules", "epanet-js", "dist", "index.mjs");
const { Project, Workspace, NodeProperty, LinkProperty, CountType } = await import(
  pathToFileURL(entry).href
);
const times = new Set(timeList.split(",").map((t) => Number(t)));

const ws = new Workspace();
await ws.loadModule();
const model = new Project(ws);
ws.writeFile("net.inp", fs.readFileSync(inpFile));
model.open("net.inp", "report.rpt", "out.bin");
const lines = [];
const nodes = model.getCount(CountType.NodeCount);
const links = model.getCount(CountType.LinkCount);
const start = process.hrtime.bigint();
model.openH();
model.initH(0);
let step = 0;
do {
  const t = model.runH();
  if (times.has(t)) {
    lines.push(`time ${t}`);
    for (let i = 1; i <= nodes; i++) {
      lines.push(`node ${model.getNodeId(i)} ${model.getNodeValue(i, NodeProperty.Head).toPrecision(17)}`);
    }
    for (let i = 1; i <= links; i++) {
      const q = model.getLinkValue(i, LinkProperty.Flow) / 1000.0;
      lines.push(`link ${model.getLinkId(i)} ${q.toPrecision(17)}`);
    }
  }
  step = model.nextH();
} while (step > 0);
model.closeH();
const seconds = Number(process.hrtime.bigint() - start) * 1e-9;
lines.push(`solve_seconds ${seconds}`);
model.close();
process.stdout.write(lines.join("\n") + "\n");
