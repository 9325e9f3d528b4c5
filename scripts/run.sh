#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vindrel with the given arguments.
#
# On $DISPLAY when one answers. Otherwise on a private virtual display: Xvfb (numbered through -displayfd),
# openbox as the window manager, trayer as the tray and a few test windows to switch between; once Vindrel
# says it is ready, a screenshot of the display is saved in the build folder. Ctrl-C stops Vindrel and
# exactly the processes this script started.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [[ "${VINDREL_SKIP_INSTALL:-0}" != 1 ]]; then bash scripts/install-dependencies.sh; fi

build="$root/build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" >/dev/null
program="$build/Sources/VindrelApp/vindrel"

display_answers() {
  [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1
}

if display_answers; then
  cmake --build "$build" -j "$(nproc)" --target vindrel
  exec "$program" "$@"
fi

# No display: build the test client as well (it opens the windows to switch between).
cmake -S . -B "$build" -DVINDREL_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vindrel vindrel-x11-test-client
client_program="$(find "$build/Tests" -type f -name vindrel-x11-test-client -perm -u+x | head -n 1)"

work="$(mktemp -d "${TMPDIR:-/tmp}/vindrel-run.XXXXXX")"
started=()
client_input=""
stop_started() {
  trap - EXIT INT TERM
  # Newest first: Vindrel, the windows, the tray, the window manager, then the server.
  local index
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do
    kill "${started[index]}" 2>/dev/null || true
  done
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do
    wait "${started[index]}" 2>/dev/null || true
  done
  [[ -n "$client_input" ]] && exec {client_input}>&- 2>/dev/null || true
  rm -rf "$work"
}
trap stop_started EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number and writes it to the descriptor it is given.
Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$work/display-number" 2>"$work/xvfb.log" &
started+=($!)
for _ in $(seq 1 100); do
  [[ -s "$work/display-number" ]] && break
  sleep 0.1
done
number="$(head -n 1 "$work/display-number" | tr -dc '0-9')"
if [[ -z "$number" ]]; then
  echo "run.sh: Xvfb did not start; see $work/xvfb.log" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
echo "run.sh: private display $DISPLAY"

openbox --config-file "$root/Tests/Support/X11/openbox-rc.xml" >"$work/openbox.log" 2>&1 &
started+=($!)
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  >"$work/trayer.log" 2>&1 &
started+=($!)

# A few windows of two applications to switch between.
mkfifo "$work/client-input"
"$client_program" <"$work/client-input" >"$work/client.log" 2>&1 &
started+=($!)
exec {client_input}>"$work/client-input"
printf '%s\n' \
  "open name=notes title=Notes%20-%20Shopping%20list class=notes,Notes geometry=520x360+60+80" \
  "open name=draft title=Draft%20letter class=notes,Notes geometry=520x360+140+160" \
  "open name=terminal title=Terminal%20-%20build class=terminal,Terminal geometry=600x380+420+220" \
  "focus name=terminal" >&"$client_input"

screenshot="$build/vindrel-run-screenshot.png"
VINDREL_LOG_STDERR=1 "$program" "$@" 2> >(tee "$work/vindrel.log" >&2) &
started+=($!)
vindrel_pid=$!
for _ in $(seq 1 300); do
  grep -q "Launch ready:" "$work/vindrel.log" 2>/dev/null && break
  kill -0 "$vindrel_pid" 2>/dev/null || break
  sleep 0.1
done
if grep -q "Launch ready:" "$work/vindrel.log" 2>/dev/null; then
  sleep 1
  # ImageMagick's import reads the screen as the server composes it; xwd pieces a screen of several visuals
  # together window by window and ignores window shapes, so it shows the panels' cut corners black.
  if import -window root "$screenshot" 2>/dev/null; then
    echo "run.sh: screenshot saved to $screenshot"
  fi
fi
echo "run.sh: Vindrel runs on $DISPLAY (pid $vindrel_pid); Ctrl-C stops it and the private display."
wait "$vindrel_pid" || true
