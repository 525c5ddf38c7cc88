#!/usr/bin/env bash
# Drives `kestrelix-cli mcp` with the official MCP client packages (the TypeScript SDK client and the MCP
# Inspector, pinned in tests/mcp/interop/package-lock.json) and with a raw client for what no library sends.
# Usage: scripts/mcp-interop.sh <kestrelix-cli binary>. Exit status 77 (skipped) only when Node.js or npm
# is not installed (`scripts/setup.sh --test` installs both), or when the packages still have to be fetched
# and the npm registry cannot be reached from this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -ne 1 ]]; then
  echo "usage: $0 <kestrelix-cli binary>" >&2
  exit 2
fi
binary=$(realpath "$1")

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "SKIPPED: Node.js and npm are not installed (scripts/setup.sh --test installs them); the MCP client checks did not run"
  exit 77
fi

# ES modules resolve packages beside the script, so the scripts run from the folder that holds node_modules.
work="$root/build/mcp-interop"
mkdir -p "$work"
cp "$root"/tests/mcp/interop/package.json "$root"/tests/mcp/interop/package-lock.json "$root"/tests/mcp/interop/*.mjs \
  "$work"/
# npm ci starts from an empty node_modules every time; it runs again only when the lock file changed.
if ! cmp -s "$work/package-lock.json" "$work/node_modules/.installed-lock.json"; then
  if ! (cd "$work" && npm ping >npm.log 2>&1); then
    echo "SKIPPED: the npm registry cannot be reached, so the pinned MCP client packages cannot be installed;"
    echo "the MCP client checks did not run (log: build/mcp-interop/npm.log)"
    exit 77
  fi
  echo "Installing the pinned MCP client packages with npm ci (log: build/mcp-interop/npm.log)"
  if ! (cd "$work" && npm ci --no-audit --no-fund --ignore-scripts >npm.log 2>&1); then
    tail -n 20 "$work/npm.log" >&2
    echo "error: npm ci failed; the whole log is in build/mcp-interop/npm.log" >&2
    exit 1
  fi
  cp "$work/package-lock.json" "$work/node_modules/.installed-lock.json"
fi

cd "$root"
echo "node $(node --version); server $binary"
node "$work/sdk_client.mjs" "$binary"
node "$work/inspector_cli.mjs" "$binary"
node "$work/raw.mjs" "$binary"
echo "MCP interop: every check passed"
