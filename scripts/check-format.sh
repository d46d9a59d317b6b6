#!/usr/bin/env bash
# Checks the C++ files a change touches against .clang-format.
#   scripts/check-format.sh          the uncommitted change and untracked files
#   scripts/check-format.sh REV      everything since REV (committed or not)
# Exits 1 and names each file clang-format would change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
base=${1:-HEAD}
mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" --;
                       git ls-files --others --exclude-standard; } |
                     grep -E '\.(cpp|hpp|h|c)$' | sort -u)
status=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    status=1
  fi
done
[ $status -eq 0 ] && echo "check-format: ${#files[@]} file(s) of the change follow .clang-format"
exit $status
