#!/usr/bin/env bash
# Builds the program (Release) and runs it on a shipped example project, from the repository root. The
# build says nothing unless it fails; its whole output is in build/release.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build-release.sh

exec build/release/kestrelix-cli analyze examples/portal_frame.json
