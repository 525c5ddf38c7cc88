#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing; with --test also the
# packages that only the tests use.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libeigen3-dev libsuitesparse-dev nlohmann-json3-dev libcli11-dev libicu-dev
  libblas3  # CHOLMOD's BLAS: the single-threaded reference build, which rounds alike on every CPU
  librsvg2-dev libcairo2-dev libpango1.0-dev fonts-liberation2 libzip-dev
)

# Tests only: libxml2 parses the XML the tests write; python3 runs scripts/check_docx.py, which has
# LibreOffice open the written reports.
test_packages=(
  libxml2-dev python3 libreoffice-writer-nogui
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
