// The MCP Inspector's command-line mode against `kestrelix-cli mcp`: list the tools, call validate_project,
// and ask for a method the server does not have. The Inspector exits 0 even when a tool reports an error
// (its JSON is read for that) and 1 on a JSON-RPC error.
// Usage: node inspector_cli.mjs <kestrelix-cli binary>, run from the repository root.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const binary = process.argv[2];
const here = path.dirname(fileURLToPath(import.meta.url));
const inspector = path.join(here, "node_modules", ".bin", "mcp-inspector");

function inspect(...words) {
  const run = spawnSync(inspector, ["--cli", binary, "mcp", ...words], { encoding: "utf8", timeout: 120000 });
  if (run.error) throw run.error;
  return run;
}

function check(name, body) {
  try {
    body();
    console.log(`ok   inspector ${name}`);
  } catch (error) {
    console.error(`FAIL inspector ${name}: ${error.stack ?? error}`);
    process.exitCode = 1;
  }
}

check("tools/list", () => {
  const run = inspect("--method", "tools/list");
  assert.equal(run.status, 0, run.stderr);
  const { tools } = JSON.parse(run.stdout);
  assert.equal(tools.length, 10);
  assert.equal(tools[0].name, "validate_project");
  assert.equal(tools[9].name, "edit_model");
});

check("tools/call validate_project", () => {
  const run = inspect("--method", "tools/call", "--tool-name", "validate_project",
                      "--tool-arg", "path=examples/portal_frame.json");
  assert.equal(run.status, 0, run.stderr);
  const result = JSON.parse(run.stdout);
  assert.equal(result.isError, false);
  const report = JSON.parse(result.content[0].text);
  assert.equal(report.valid, true);
  assert.equal(report.file, "examples/portal_frame.json");
});

check("tools/call with an error result", () => {
  const run = inspect("--method", "tools/call", "--tool-name", "validate_project",
                      "--tool-arg", "path=examples/no_such_project.json");
  assert.equal(run.status, 0, run.stderr);
  assert.equal(JSON.parse(run.stdout).isError, true);
});

check("resources/list", () => {
  const run = inspect("--method", "resources/list");
  assert.equal(run.status, 1);
  assert.match(run.stdout + run.stderr, /MCP error -32601: method not found: resources\/list/);
});
