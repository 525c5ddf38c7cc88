// A raw client of `kestrelix-cli mcp`: writes bytes itself for what no client library sends (a request in
// two writes split inside a character, floods of notifications during a long call, a closed input or output)
// and checks that every line the server ever wrote is one JSON-RPC reply.
// Usage: node raw.mjs <kestrelix-cli binary>, run from the repository root.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { frameOperations } from "./frame.mjs";

const binary = process.argv[2];
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kx-mcp-raw-"));
const everyLine = [];  // all that any server wrote on standard output in this run

function startServer() {
  const child = spawn(binary, ["mcp"], { stdio: ["pipe", "pipe", "pipe"] });
  const server = { child, lines: [], stderr: "", waiters: [] };
  let pending = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    pending += chunk;
    for (let lf = pending.indexOf("\n"); lf >= 0; lf = pending.indexOf("\n")) {
      const line = pending.slice(0, lf);
      pending = pending.slice(lf + 1);
      server.lines.push(line);
      everyLine.push(line);
    }
    server.waiters = server.waiters.filter((waiter) => !waiter());
  });
  child.stdout.on("error", () => {});
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => { server.stderr += chunk; });
  child.stdin.on("error", () => {});  // a server that ended early closes the pipe
  server.exit = new Promise((resolve) => child.on("close", (code, signal) => resolve({ code, signal })));
  server.send = (data) => new Promise((resolve) => (child.stdin.write(data) ? resolve() : child.stdin.once("drain", resolve)));
  server.request = (id, method, params) => server.send(JSON.stringify({ jsonrpc: "2.0", id, method, params }) + "\n");
  server.waitForLines = (count, ms = 300000) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`only ${server.lines.length} of ${count} replies in ${ms} ms`)), ms);
    const done = () => {
      if (server.lines.length < count) return false;
      clearTimeout(timer);
      resolve(server.lines.map((line) => JSON.parse(line)));
      return true;
    };
    if (!done()) server.waiters.push(done);
  });
  return server;
}

async function check(name, body) {
  try {
    const note = await body();
    console.log(`ok   raw ${name}${note ? ` (${note})` : ""}`);
  } catch (error) {
    console.error(`FAIL raw ${name}: ${error.stack ?? error}`);
    process.exitCode = 1;
  }
}

// A regular frame built through the server itself, so that analysing it takes a while.
async function writeFrame(file, bays, storeys) {
  const operations = frameOperations(bays, storeys);
  const server = startServer();
  await server.request(1, "tools/call", { name: "edit_model", arguments: { path: file, create_if_missing: true, operations } });
  const [reply] = await server.waitForLines(1);
  server.child.stdin.end();
  await server.exit;
  assert.equal(reply.result.isError, false, reply.result.content[0].text);
}

const frame = path.join(scratch, "frame.json");
await writeFrame(frame, 30, 30);
const slowCall = { name: "analyze", arguments: { path: frame } };
const notCreated = path.join(scratch, "must-not-exist.json");

await check("a request in two writes split inside a character", async () => {
  const server = startServer();
  const bytes = Buffer.from('{"jsonrpc":"2.0","id":"caf\u00e9","method":"ping"}\n', "utf8");
  const split = bytes.indexOf(0xc3) + 1;  // after the first byte of "é"
  await server.send(bytes.subarray(0, split));
  await sleep(200);
  assert.equal(server.lines.length, 0, "nothing is answered before the line is complete");
  await server.send(bytes.subarray(split));
  const replies = await server.waitForLines(1);
  server.child.stdin.end();
  assert.deepEqual(await server.exit, { code: 0, signal: null });
  assert.deepEqual(replies, [{ id: "caf\u00e9", jsonrpc: "2.0", result: {} }]);
});

await check("1,000 notifications during a slow analyze", async () => {
  const server = startServer();
  const started = Date.now();
  await server.request("slow", "tools/call", slowCall);
  // The whole flood goes out in one write right behind the slow request; the server reads none of it before
  // the analysis has returned.
  const expected = ["slow"];
  let flood = "";
  for (let i = 0; i < 1000; ++i) {
    if (i % 100 === 99) {
      const id = `ping-${expected.length}`;
      expected.push(id);
      flood += JSON.stringify({ jsonrpc: "2.0", id, method: "ping" }) + "\n";
    } else if (i % 3 === 0) {
      flood += JSON.stringify({ jsonrpc: "2.0", method: "notifications/progress", params: { progress: i } }) + "\n";
    } else if (i % 3 === 1) {
      // A tool call without an id is a notification too: it must not run.
      flood += JSON.stringify({ jsonrpc: "2.0", method: "tools/call", params: { name: "edit_model",
        arguments: { path: notCreated, create_if_missing: true, operations: [] } } }) + "\n";
    } else {
      flood += JSON.stringify({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: "slow" } }) + "\n";
    }
  }
  await server.send(flood);
  const sentAfter = Date.now() - started;
  const replies = await server.waitForLines(expected.length);
  await sleep(100);
  server.child.stdin.end();
  assert.deepEqual(await server.exit, { code: 0, signal: null });
  assert.deepEqual(replies.map((reply) => reply.id), expected);
  assert.equal(server.lines.length, expected.length, "notifications get no reply");
  assert.equal(replies[0].result.isError, false, replies[0].result.content[0].text);
  assert.equal(JSON.parse(replies[0].result.content[0].text).status, "success");
  assert.ok(!fs.existsSync(notCreated), "a tools/call notification ran no tool");
  return `flood taken by the server ${sentAfter} ms after the request; all ${expected.length} replies after ${Date.now() - started} ms`;
});

await check("standard input closed while a request runs", async () => {
  const server = startServer();
  await server.request(7, "tools/call", slowCall);
  server.child.stdin.end();
  const { code, signal } = await server.exit;
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
  assert.equal(server.lines.length, 1);
  assert.equal(JSON.parse(server.lines[0]).id, 7);
  assert.equal(server.stderr, "");
});

await check("the client closes the server's standard output", async () => {
  const server = startServer();
  server.child.stdout.destroy();
  await sleep(50);
  await server.request(1, "ping");
  server.child.stdin.end();
  assert.deepEqual(await server.exit, { code: 2, signal: null });
  assert.equal(server.stderr, "error: cannot write stdout: Broken pipe (os error 32)\n");
});

await check("every line written is one JSON-RPC reply", async () => {
  assert.ok(everyLine.length > 10);
  for (const line of everyLine) {
    const reply = JSON.parse(line);
    assert.equal(typeof reply, "object");
    assert.equal(reply.jsonrpc, "2.0", line);
    assert.ok("id" in reply, line);
    assert.notEqual("result" in reply, "error" in reply, line);
  }
  return `${everyLine.length} lines`;
});

fs.rmSync(scratch, { recursive: true, force: true });
