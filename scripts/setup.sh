#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing; with --test also the
# packages that only the tests and benchmarks use. apt-get's own output goes to build/setup.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake g++ ninja-build pkg-config
  libeigen3-dev libsuitesparse-dev nlohmann-json3-dev libicu-dev
  libopenblas0-serial  # CHOLMOD's BLAS: OpenBLAS built for one thread (src/CMakeLists.txt links it by path)
  librsvg2-dev libcairo2-dev libpango1.0-dev fonts-liberation2 libzip-dev
  zlib1g-dev  # the report package's deflater (libzip's own dependency, used directly)
)

# Tests and benchmarks only: GoogleTest and Google Benchmark; libxml2 parses the XML the tests write;
# python3 runs scripts/check_docx.py, which has LibreOffice open the written reports; GNU time measures
# the program's wall time and peak memory in bench/analyze_frames.sh.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev python3 libreoffice-writer-nogui time
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=("${test_packages[@]}")
  # Node.js and npm run the MCP client checks (scripts/mcp-interop.sh). Debian's packages only when no
  # node or npm is installed at all: another Node.js build that is present already serves.
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
  fi
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  mkdir -p "$root/build"
  log="$root/build/setup.log"
  echo "Installing the missing Debian packages with apt-get (log: build/setup.log); downloading them may take a few minutes: ${missing[*]}"
  if ! { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; } \
      >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "error: installing the packages failed; the whole log is in build/setup.log" >&2
    exit 1
  fi
fi
