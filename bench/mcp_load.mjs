// Load figures of the tool server (one server process, one thread), printed as a table:
//  1. 10,000 mixed requests (ping, tools/list, validate_project) answered in order; peak RSS (VmHWM) after
//     the first 1,000 and after all 10,000;
//  2. a request whose `id` is a 50 MB string: time to its reply and the server's peak RSS;
//  3. one edit_model batch of 1,000,000 nodes (about 40 MB of JSON): time and peak RSS;
//  4. analyze of a 100 x 100 frame by tool next to `kestrelix-cli analyze --output`, best of three each.
// Usage: node bench/mcp_load.mjs <kestrelix-cli binary> (a Release build) [1 2 3 4], from the repository root;
// with numbers, only those measurements run.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { frameOperations } from "../tests/mcp/interop/frame.mjs";

const binary = path.resolve(process.argv[2] ?? "build/release/kestrelix-cli");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kx-mcp-load-"));
const portal = path.resolve("examples/portal_frame.json");
const chosen = process.argv.slice(3).map(Number);
const runs = (n) => chosen.length === 0 || chosen.includes(n);

function startServer() {
  const child = spawn(binary, ["mcp"], { stdio: ["pipe", "pipe", "inherit"] });
  const server = { child, replies: 0, lines: [], keep: true, waiters: [] };
  let pending = [];
  child.stdout.on("data", (chunk) => {
    let start = 0;
    for (let lf = chunk.indexOf(10); lf >= 0; lf = chunk.indexOf(10, start)) {
      server.lastLineAt = performance.now();  // before the client's own copying of the line
      pending.push(chunk.subarray(start, lf));
      const line = Buffer.concat(pending);
      pending = [];
      start = lf + 1;
      ++server.replies;
      if (server.keep) server.lines.push(line);
    }
    if (start < chunk.length) pending.push(chunk.subarray(start));
    server.waiters = server.waiters.filter((waiter) => !waiter());
  });
  server.send = (text) => new Promise((resolve) => (child.stdin.write(text) ? resolve() : child.stdin.once("drain", resolve)));
  server.waitFor = (count) => new Promise((resolve) => {
    const done = () => server.replies >= count && (resolve(), true);
    if (!done()) server.waiters.push(done);
  });
  server.peakMiB = () => {
    const status = fs.readFileSync(`/proc/${child.pid}/status`, "utf8");
    return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
  };
  server.stop = async () => {
    child.stdin.end();
    const code = await new Promise((resolve) => child.on("close", resolve));
    assert.equal(code, 0);
  };
  return server;
}

const rows = [];
function report(what, value) {
  rows.push([what, value]);
  console.log(`${what.padEnd(64)} ${value}`);
}

function request(id, method, params) {
  return JSON.stringify({ jsonrpc: "2.0", id, method, params }) + "\n";
}

// 1. Mixed requests, answered in order, with no growth of the peak after the first thousand.
if (runs(1)) {
  const server = startServer();
  const mixed = (i) => {
    switch (i % 3) {
      case 0: return request(i, "ping");
      case 1: return request(i, "tools/list");
      default: return request(i, "tools/call", { name: "validate_project", arguments: { path: portal } });
    }
  };
  const started = performance.now();
  let text = "";
  for (let i = 0; i < 1000; ++i) text += mixed(i);
  await server.send(text);
  await server.waitFor(1000);
  const peakAfter1000 = server.peakMiB();
  text = "";
  for (let i = 1000; i < 10000; ++i) text += mixed(i);
  await server.send(text);
  await server.waitFor(10000);
  const seconds = (performance.now() - started) / 1000;
  const peakAfter10000 = server.peakMiB();
  server.lines.forEach((line, i) => assert.equal(JSON.parse(line).id, i));
  await server.stop();
  report("10,000 mixed requests: wall time", `${seconds.toFixed(2)} s`);
  report("  peak RSS after 1,000 / after 10,000", `${peakAfter1000.toFixed(1)} / ${peakAfter10000.toFixed(1)} MiB`);
  report("  growth (target: within 5 MiB)", `${(peakAfter10000 - peakAfter1000).toFixed(1)} MiB`);
}

// 2. A 50 MB string id, echoed.
if (runs(2)) {
  const server = startServer();
  await server.send(request(1, "ping"));
  await server.waitFor(1);
  const id = "x".repeat(50 * 1000 * 1000);
  // Encoded before the clock starts: turning a JavaScript string into bytes is the client's work.
  const line = Buffer.from(request(id, "ping"));
  const started = performance.now();
  await server.send(line);
  await server.waitFor(2);
  const seconds = (server.lastLineAt - started) / 1000;
  const reply = server.lines[1];
  assert.equal(reply.length, id.length + '{"id":"","jsonrpc":"2.0","result":{}}'.length);
  assert.ok(reply.subarray(0, 8).equals(Buffer.from('{"id":"x')));
  const peak = server.peakMiB();
  server.lines = [];
  await server.stop();
  report("50 MB string id: request written to reply received (target < 2 s)", `${seconds.toFixed(2)} s`);
  report("  peak RSS (target < 400 MB)", `${peak.toFixed(1)} MiB`);
}

// 3. One edit_model batch of a million nodes.
if (runs(3)) {
  const server = startServer();
  const nodes = [];
  // Coordinates with six decimals, as an agent would send them: about 40 bytes per node.
  for (let i = 0; i < 1000000; ++i)
    nodes.push({ x: Number(((i % 1000) * 0.523187).toFixed(6)), y: Number((Math.floor(i / 1000) * 0.314159).toFixed(6)) });
  const file = path.join(scratch, "million.json");
  const line = request(1, "tools/call", { name: "edit_model",
    arguments: { path: file, create_if_missing: true, operations: [{ op: "add_nodes", nodes }] } });
  const started = performance.now();
  await server.send(line);
  await server.waitFor(1);
  const seconds = (performance.now() - started) / 1000;
  const result = JSON.parse(server.lines[0]).result;
  assert.equal(result.isError, false, result.content[0].text.slice(0, 500));
  const peak = server.peakMiB();
  await server.stop();
  report(`edit_model, 1,000,000 nodes (request ${(line.length / 1e6).toFixed(1)} MB)`, `${seconds.toFixed(2)} s`);
  report("  peak RSS", `${peak.toFixed(1)} MiB`);
  fs.rmSync(file, { force: true });
}

// 4. analyze by tool against the command, on a 100 x 100 frame built by edit_model.
if (runs(4)) {
  const bays = 100;
  const storeys = 100;
  const frame = path.join(scratch, "frame.json");
  const operations = frameOperations(bays, storeys);

  const server = startServer();
  await server.send(request(0, "tools/call", { name: "edit_model", arguments: { path: frame, create_if_missing: true, operations } }));
  await server.waitFor(1);
  assert.equal(JSON.parse(server.lines[0]).result.isError, false);

  const output = path.join(scratch, "out.json");
  const command = [];
  const tool = [];
  let toolText = "";
  for (let round = 0; round < 3; ++round) {
    let started = performance.now();
    const run = spawnSync(binary, ["analyze", frame, "--output", output]);
    command.push((performance.now() - started) / 1000);
    assert.equal(run.status, 0, String(run.stderr));

    started = performance.now();
    await server.send(request(round + 1, "tools/call", { name: "analyze", arguments: { path: frame } }));
    await server.waitFor(round + 2);
    tool.push((performance.now() - started) / 1000);
  }
  const result = JSON.parse(server.lines[server.lines.length - 1]).result;
  assert.equal(result.isError, false);
  toolText = result.content[0].text;
  // The tool's text is the command's document without its final line feed.
  assert.equal(toolText + "\n", fs.readFileSync(output, "utf8"));
  await server.stop();
  const best = (list) => Math.min(...list);
  report(`analyze 100 x 100 frame (${(toolText.length / 1e6).toFixed(1)} MB document): command --output`,
         `${best(command).toFixed(2)} s`);
  report("  by tool (request written to reply read)", `${best(tool).toFixed(2)} s`);
  report("  ratio tool / command (target <= 1.25)", `${(best(tool) / best(command)).toFixed(2)}`);
}

fs.rmSync(scratch, { recursive: true, force: true });
