#!/usr/bin/env bash
# Checks that every C and C++ source of the repository follows .clang-format;
# lists the files that differ and fails when any does.
#   scripts/check-format.sh         check
#   scripts/check-format.sh --fix   rewrite the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "clang-format is missing: run scripts/setup.sh" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.c')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" clang-format -i
  exit 0
fi
# clang-format names each difference "<file>:<line>:<column>: warning: ..."; each
# batch keeps only the names, so that parallel batches do not mix their lines.
names() { clang-format --dry-run "$@" 2>&1 | sed -n 's/^\([^ ].*\):[0-9]*:[0-9]*: warning: .*/\1/p' | sort -u; }
export -f names
mapfile -t differ < <(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" bash -c 'names "$@"' _ | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  echo "These files differ from .clang-format (scripts/check-format.sh --fix rewrites them):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "All ${#files[@]} sources follow .clang-format."
