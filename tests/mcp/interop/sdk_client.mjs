// The official MCP TypeScript SDK client against `kestrelix-cli mcp`, used as an agent host would: connect
// (initialize and the initialized notification), read the server's identity, list the tools, call every
// tool this build has on the shipped examples, ping and close.
// Usage: node sdk_client.mjs <kestrelix-cli binary>, run from the repository root.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ErrorCode, McpError } from "@modelcontextprotocol/sdk/types.js";

const binary = process.argv[2];
const examples = path.resolve("examples");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kx-mcp-sdk-"));
const toolNames = ["validate_project", "inspect_model", "list_catalog", "analyze", "buckling", "query_member",
                   "export_svg", "export_docx", "render_preview", "edit_model"];
// The SDK's default is 60 s; a sanitizer build is slow.
const callOptions = { timeout: 120000 };

function check(name, body) {
  return body().then(
    (note) => console.log(`ok   ${name}${note ? ` (${note})` : ""}`),
    (error) => {
      console.error(`FAIL ${name}: ${error.stack ?? error}`);
      process.exitCode = 1;
    });
}

// The edit works on a copy, so the shipped example never changes.
const portalCopy = path.join(scratch, "portal_frame.json");
fs.copyFileSync(path.join(examples, "portal_frame.json"), portalCopy);
const portal = path.join(examples, "portal_frame.json");

// One call per tool on the examples; `check` looks at the successful result.
const calls = {
  validate_project: {
    arguments: { path: portal },
    check: (document) => assert.equal(document.valid, true),
  },
  inspect_model: {
    arguments: { path: portal },
    check: (document) => {
      assert.equal(document.counts.load_cases, 2);
      assert.equal(document.counts.load_combinations, 1);
    },
  },
  list_catalog: {
    arguments: { kind: "sections", family: "IPE", query: "300" },
    check: (document) => assert.ok(document.sections.entries.some((entry) => entry.name === "IPE 300")),
  },
  analyze: {
    arguments: { path: portal, combination: "ULS" },
    check: (document) => {
      assert.equal(document.status, "success");
      assert.equal(document.combination_results.length, 1);
    },
  },
  buckling: { arguments: { path: portal, case: "Dead", modes: 2 }, check: (document) => assert.equal(document.status, "success") },
  query_member: {
    arguments: { path: portal, member: 1, samples: 5 },
    check: (document) => {
      assert.equal(document.status, "success");
      assert.equal(document.member, 1);
      assert.equal(document.stations.length, 5);
    },
  },
  export_svg: {
    arguments: { path: portal, output: path.join(scratch, "portal.svg"), combination: "ULS", diagram: "m", theme: "print" },
    text: (text) => {
      const written = fs.readFileSync(path.join(scratch, "portal.svg"));
      assert.equal(text, `wrote ${path.join(scratch, "portal.svg")} (${written.length} bytes)`);
      // The command with the same request writes the same bytes.
      const command = path.join(scratch, "command.svg");
      execFileSync(binary, ["export-svg", portal, "--combination", "ULS", "--diagram", "m", "--theme", "print",
                            "--output", command]);
      assert.ok(written.equals(fs.readFileSync(command)), "export_svg and export-svg write the same drawing");
      assert.match(written.toString("utf8"), /<g id="diagram">/);
    },
  },
  export_docx: {
    arguments: { path: portal, output: path.join(scratch, "portal.docx") },
    text: (text) => assert.match(text, /^wrote .*portal\.docx \(\d+ bytes\)$/),
  },
  render_preview: {
    arguments: { path: portal, width: 600, height: 400 },
    result: (result) => {
      assert.equal(result.content[0].type, "image");
      assert.equal(result.content[0].mimeType, "image/png");
      const png = Buffer.from(result.content[0].data, "base64");
      assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      // IHDR: width and height, big-endian, after the signature and the chunk header.
      assert.equal(png.readUInt32BE(16), 600);
      assert.equal(png.readUInt32BE(20), 400);
      assert.equal(result.content[1].type, "text");
      assert.equal(result.content[1].text, `Drawing of ${portal}, the first active load case, layer: geometry and loads, ` +
                                           `600\u00d7400 px PNG (${png.length} bytes).`);
    },
  },
  edit_model: {
    arguments: {
      path: portalCopy,
      operations: [
        { op: "add_nodes", nodes: [{ x: 3, y: 6 }] },
        { op: "add_load_case", name: "Snow", category: "snow" },
      ],
    },
    check: (document) => {
      assert.equal(document.status, "applied");
      assert.equal(document.written, true);
      const saved = JSON.parse(fs.readFileSync(portalCopy, "utf8"));
      assert.ok(saved.nodes.some((node) => node.x === 3 && node.y === 6), "the new node is in the saved file");
      assert.ok(saved.load_cases.some((loadCase) => loadCase.name === "Snow"));
    },
  },
};

const transport = new StdioClientTransport({ command: binary, args: ["mcp"], stderr: "pipe", env: process.env });
let serverStderr = "";
transport.stderr.on("data", (chunk) => { serverStderr += chunk; });
const client = new Client({ name: "kestrelix-interop", version: "0.1.0" });

await check("connect", async () => {
  await client.connect(transport);
  assert.deepEqual(client.getServerVersion(), { name: "kestrelix", title: "Kestrelix", version: "0.1.0" });
  assert.match(client.getInstructions(), /^Kestrelix: linear elastic static analysis/);
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
});

await check("tools/list", async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), toolNames);
  const svg = tools.find((tool) => tool.name === "export_svg");
  assert.deepEqual(svg.inputSchema.required, ["path", "output"]);
  assert.equal(svg.annotations.destructiveHint, true);
});

const notBuilt = [];
for (const name of toolNames) {
  await check(`tools/call ${name}`, async () => {
    const call = calls[name];
    const result = await client.callTool({ name, arguments: call.arguments }, undefined, callOptions);
    const text = result.content.findLast((element) => element.type === "text").text;
    if (result.isError && text === `error: the \`${name}\` tool is not built yet in this version`) {
      notBuilt.push(name);
      return "not built in this version";
    }
    assert.equal(result.isError, false, text);
    if (call.check) call.check(JSON.parse(text));
    if (call.text) call.text(text);
    if (call.result) call.result(result);
  });
}

// A cantilever built from nothing by one batch, then analysed: one Euler-Bernoulli element is exact, so the
// tip deflection is P L^3 / (3 E I) with E and I as inspect_model reports them.
async function callDocument(name, args) {
  const result = await client.callTool({ name, arguments: args }, undefined, callOptions);
  const text = result.content.findLast((element) => element.type === "text").text;
  assert.equal(result.isError, false, text);
  return JSON.parse(text);
}

await check("edit_model builds a cantilever that analyze solves", async () => {
  const file = path.join(scratch, "cantilever.json");
  const [length, load] = [3, -1000];
  const edited = await callDocument("edit_model", {
    path: file,
    create_if_missing: true,
    operations: [
      { op: "add_material_from_catalog", name: "S355" },
      { op: "add_section_from_catalog", name: "IPE 300" },
      { op: "add_nodes", nodes: [{ x: 0, y: 0 }, { x: length, y: 0 }] },
      { op: "add_members", members: [{ start: 1, end: 2, material_id: 1, section_id: 1 }] },
      { op: "set_support", node: 1, ux: true, uy: true, rz: true },
      { op: "add_load_case", name: "Tip" },
      { op: "add_nodal_load", load_case: 1, node: 2, fy: load },
    ],
  });
  assert.equal(edited.status, "applied");
  assert.equal(edited.created, true);
  assert.equal(edited.valid, true, JSON.stringify(edited.diagnostics));
  const overview = await callDocument("inspect_model", { path: file });
  const E = overview.materials[0].E;
  const I = overview.sections[0].I;
  assert.equal(E, 2.1e11);
  assert.ok(Math.abs(I - 8.36e-5) <= 0.005 * 8.36e-5, `I = ${I}`);
  const analysed = await callDocument("analyze", { path: file });
  assert.equal(analysed.status, "success");
  const tip = analysed.results[0].displacements.find((entry) => entry.node === 2);
  const expected = (load * length ** 3) / (3 * E * I);
  assert.ok(Math.abs(tip.uy - expected) <= 1e-9 * Math.abs(expected), `uy ${tip.uy}, expected ${expected}`);
  return `tip uy ${tip.uy} m`;
});

await check("add_section_from_catalog with rotated_90 stores the minor axis", async () => {
  const file = path.join(scratch, "sections.json");
  await callDocument("edit_model", {
    path: file,
    create_if_missing: true,
    operations: [
      { op: "add_section_from_catalog", name: "ipe300" },
      { op: "add_section_from_catalog", name: "IPE 300", rotated_90: true },
    ],
  });
  const [major, minor] = (await callDocument("inspect_model", { path: file })).sections;
  assert.equal(major.name, "IPE 300");
  assert.equal(minor.rotated_90, true);
  // Published: I = 8356 cm^4 about the major axis, 603.8 cm^4 about the minor one.
  assert.ok(Math.abs(major.I - 8.36e-5) <= 0.005 * 8.36e-5, `major I = ${major.I}`);
  assert.ok(Math.abs(minor.I - 6.04e-6) <= 0.005 * 6.04e-6, `minor I = ${minor.I}`);
});

await check("tools/call with bad arguments", async () => {
  const result = await client.callTool({ name: "validate_project", arguments: { path: portal, paths: [] } });
  assert.equal(result.isError, true);
  assert.equal(result.content[0].text, "error: unknown argument `paths`; expected one of: path");
});

await check("tools/call of an unknown tool", async () => {
  await assert.rejects(client.callTool({ name: "analyse", arguments: {} }), (error) => {
    assert.ok(error instanceof McpError);
    assert.equal(error.code, ErrorCode.InvalidParams);
    assert.match(error.message, /unknown tool: analyse/);
    return true;
  });
});

await check("ping", async () => { assert.deepEqual(await client.ping(), {}); });

await check("close", async () => {
  await client.close();
  assert.equal(serverStderr, "", "the server wrote nothing on standard error");
});

fs.rmSync(scratch, { recursive: true, force: true });
console.log(`SDK client: ${toolNames.length - notBuilt.length} of ${toolNames.length} tools called` +
            (notBuilt.length ? `; not built in this version: ${notBuilt.join(", ")}` : ""));
