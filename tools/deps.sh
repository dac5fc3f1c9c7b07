#!/usr/bin/env bash
# Installs the Debian packages in tools/debian-packages.txt that are missing. Idempotent.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed 's/\s//g' | grep -v '^$')
missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  sudo=""
  if [[ "$(id -u)" != 0 ]]; then sudo="sudo"; fi
  echo "deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Pinned npm content (fonts), when the tree has any.
if [[ -f "$here/../package-lock.json" ]]; then
  cd "$here/.."
  if ! command -v npm >/dev/null; then
    $([[ "$(id -u)" != 0 ]] && echo sudo) apt-get install -y -qq --no-install-recommends npm
  fi
  # npm ci rewrites node_modules whole, so it runs only when the lockfile changed.
  if [[ ! -d node_modules ]] || ! cmp -s package-lock.json node_modules/.qm-installed-lock; then
    npm ci --ignore-scripts --no-audit --no-fund
    cp package-lock.json node_modules/.qm-installed-lock
  fi
fi
