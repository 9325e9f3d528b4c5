#!/usr/bin/env bash
# Fails when a co_await appears in any form but the three that g++ 12 compiles safely:
#   co_await x;      auto r = co_await x;      r = co_await x;
# (never inside ?:, conditions, initialiser lists, arguments or co_return). Checks the given files or folders.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 FILE-OR-FOLDER..." >&2
  exit 2
fi
# Folders are searched for C++ files; files named directly are checked whatever their name.
files=()
for argument in "$@"; do
  if [ -d "$argument" ]; then
    mapfile -t -O "${#files[@]}" files < <(find "$argument" -type f \( -name '*.cpp' -o -name '*.hpp' \) | sort)
  else
    files+=("$argument")
  fi
done
status=0
for file in "${files[@]}"; do
  awk -v file="$file" '
    {
      line = $0
      sub(/\/\/.*/, "", line)                  # comments do not count
      gsub(/operator[ \t]+co_await/, "operator_", line)  # declaring the operator is not awaiting
      gsub(/"([^"\\]|\\.)*"/, "\"\"", line)     # nor do string literals
      count = gsub(/co_await/, "&", line)
      if (count == 0) next
      bad = 0
      if (count > 1) bad = 1
      prefix = line
      sub(/co_await.*/, "", prefix)
      if (prefix !~ /^[ \t]*((const[ \t]+)?auto[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*=[ \t]*|[A-Za-z_][A-Za-z_0-9]*[ \t]*=[ \t]*)?$/) bad = 1
      if (line ~ /co_await[ \t]*\(?[ \t]*$/) bad = 1
      if (line ~ /co_await[^;]*[?]/) bad = 1
      if (bad) { printf "%s:%d: co_await in a form g++ 12 may miscompile: %s\n", file, NR, $0; failed = 1 }
    }
    END { exit failed ? 1 : 0 }
  ' "$file" || status=1
done
exit "$status"
