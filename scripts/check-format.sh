#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from .clang-format.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "check-format: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 1; }
unformatted=$(git ls-files -z '*.cpp' '*.h' \
  | xargs -0 -P "$(nproc)" -n 25 sh -c 'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' _)
if [[ -n "$unformatted" ]]; then
  echo "These files differ from .clang-format (clang-format -i FILE):" >&2
  echo "$unformatted" >&2
  exit 1
fi
echo "check-format: every C++ file matches .clang-format"
