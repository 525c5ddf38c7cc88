// Two tool servers editing one project at once, as two agents running tools in parallel would: each server
// gets its own client that sends `edit_model` calls adding one node each, one call at a time (the next is sent
// when the reply arrives). Printed per project size: the edits replied as applied and written, the nodes the
// file holds afterwards beyond those it started with, the wall time and the slowest single call.
// Usage: node bench/mcp_parallel_edits.mjs <kestrelix-cli binary> [edits per server, default 100]
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { frameOperations } from "../tests/mcp/interop/frame.mjs";

const binary = path.resolve(process.argv[2] ?? "build/release/kestrelix-cli");
const editsPerServer = Number(process.argv[3] ?? 100);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kx-mcp-parallel-"));

function startServer() {
  const child = spawn(binary, ["mcp"], { stdio: ["pipe", "pipe", "inherit"] });
  // Lines are split on the new chunk only: a reply may be megabytes long (one diagnostic per node).
  let pending = [];
  const waiting = [];
  child.stdout.on("data", (chunk) => {
    let start = 0;
    for (let lf = chunk.indexOf(10); lf >= 0; lf = chunk.indexOf(10, start)) {
      pending.push(chunk.subarray(start, lf));
      const line = Buffer.concat(pending).toString("utf8");
      pending = [];
      start = lf + 1;
      waiting.shift()(JSON.parse(line));
    }
    if (start < chunk.length) pending.push(chunk.subarray(start));
  });
  let nextId = 1;
  return {
    call(name, args) {
      const id = nextId++;
      child.stdin.write(JSON.stringify({ jsonrpc: "2.0", id, method: "tools/call", params: { name, arguments: args } }) + "\n");
      return new Promise((resolve) => waiting.push(resolve));
    },
    async stop() {
      child.stdin.end();
      const code = await new Promise((resolve) => child.on("close", resolve));
      assert.equal(code, 0);
    },
  };
}

const nodeCount = (file) => JSON.parse(fs.readFileSync(file, "utf8")).nodes?.length ?? 0;

// One client's run: `count` single-node edits; the number replied as applied and written.
async function editLoop(server, file, count, x, slowest) {
  let applied = 0;
  for (let i = 0; i < count; ++i) {
    const sent = performance.now();
    const reply = await server.call("edit_model", { path: file, operations: [{ op: "add_nodes", nodes: [{ x, y: i }] }] });
    slowest.ms = Math.max(slowest.ms, performance.now() - sent);
    const result = reply.result;
    // The reply's own lines, without reading its diagnostics: `"status": "applied"` and `"written": true`.
    const text = result.content[0].text;
    if (!result.isError && text.includes('\n  "status": "applied"') && text.includes('\n  "written": true')) ++applied;
  }
  return applied;
}

// The project starts as a regular frame of `bays` x `storeys` built by one edit.
async function measure(what, bays, storeys) {
  const file = path.join(scratch, `${what}.json`);
  const setup = startServer();
  const created = await setup.call("edit_model", { path: file, create_if_missing: true, operations: frameOperations(bays, storeys) });
  assert.equal(created.result.isError, false, created.result.content[0].text);
  await setup.stop();
  const before = nodeCount(file);
  const bytes = fs.statSync(file).size;

  const servers = [startServer(), startServer()];
  const started = performance.now();
  const slowest = { ms: 0 };
  const applied = await Promise.all(servers.map((server, k) => editLoop(server, file, editsPerServer, 1000 + k, slowest)));
  const seconds = (performance.now() - started) / 1000;
  await Promise.all(servers.map((server) => server.stop()));
  const found = nodeCount(file) - before;
  const total = applied[0] + applied[1];
  console.log(`${what.padEnd(8)} ${(bytes / 1e6).toFixed(2).padStart(6)} MB: ${String(total).padStart(4)} applied / ` +
              `${String(found).padStart(4)} found in the file (${seconds.toFixed(2)} s, slowest call ${slowest.ms.toFixed(0)} ms)`);
}

console.log(`two servers x ${editsPerServer} single-node edits, ${binary}`);
await measure("small", 2, 1);
await measure("large", 60, 45);
fs.rmSync(scratch, { recursive: true, force: true });
