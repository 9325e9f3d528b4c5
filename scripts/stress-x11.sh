#!/usr/bin/env bash
# Runs a built Vindrel against hostile X clients and window churn on a private display, and reports whether it
# survived, its memory before and after the churn (and after malloc_trim), its idle CPU and the errors it logged.
# A developer tool: CI and scripts/test.sh never run it. It builds nothing of the tree; it takes the program (and
# the test client of a tree built with tests) as they are.
#
# The steps: N ordinary windows, then idle CPU; hostile clients (1 MiB titles of text, of invalid UTF-8 and control
# bytes, forged and absent pids, transient chains and cycles, malformed and overflowing icons, properties of the wrong
# format or type, huge properties, a window retitling as fast as it can; see scripts/stress-x11-helper.c); churn in
# rounds with desktop-switch storms and Super+Tab holds checked to switch; idle CPU again; openbox crashed by an icon
# whose size wraps and started again, and a hold after it returns; SIGTERM, the exit status and the activity ledger.
#
#   scripts/stress-x11.sh [options] [path/to/vindrel]     (default build/Sources/VindrelApp/vindrel)
#     --windows N          ordinary windows over four desktops, opened by several test applications (300)
#     --churn N            windows created and destroyed while it runs: half by short-lived processes, a batch
#                          each, half by one process that lives through the run (50000)
#     --batch N            windows per churn process (25)
#     --rounds N           churn rounds; memory is trimmed and read after each (2)
#     --holds N            Super+Tab holds during the churn, each checked to switch (6)
#     --idle-seconds N     how long idle CPU is read, at N windows and again after the churn (30)
#     --retitle-seconds N  how long one window retitles as fast as it can (5)
#     --property-mib N     size of each huge property, or the largest the server accepts (64)
#     --client PATH        the X11 test client (default: the one in the program's build tree or build*/, else
#                          compiled from its one source file into the work folder)
#
# A program built with AddressSanitizer is run with the leak checker and scripts/lsan-suppressions.txt; its leak
# report at exit shows in the exit status and the log. The display is :140 or the next free one; the script stops
# exactly the processes it started. Everything it wrote (the program's log, the clients' replies, report.md) stays in
# the work folder it names at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

windows=300 churn=50000 batch=25 rounds=2 holds=6 idle_seconds=30 retitle_seconds=5 property_mib=64
program="" client=""
while (($#)); do
  case "$1" in
    --windows) windows="$2"; shift 2 ;;
    --churn) churn="$2"; shift 2 ;;
    --batch) batch="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --holds) holds="$2"; shift 2 ;;
    --idle-seconds) idle_seconds="$2"; shift 2 ;;
    --retitle-seconds) retitle_seconds="$2"; shift 2 ;;
    --property-mib) property_mib="$2"; shift 2 ;;
    --client) client="$2"; shift 2 ;;
    -h | --help) sed -n '2,28p' "$0"; exit 0 ;;
    -*) echo "stress-x11: unknown option $1" >&2; exit 2 ;;
    *) program="$1"; shift ;;
  esac
done
program="$(realpath "${program:-$root/build/Sources/VindrelApp/vindrel}")"
[[ -x "$program" ]] || { echo "stress-x11: no program at $program (build the vindrel target first)" >&2; exit 2; }
if [[ -z "$client" ]]; then
  # The program's own tree first (…/<tree>/Sources/VindrelApp/vindrel), then the usual trees.
  tree="$(dirname "$(dirname "$(dirname "$program")")")"
  for candidate in "$tree" "$root/build" "$root/build-sanitize"; do
    client="$(find "$candidate/Tests" -type f -name vindrel-x11-test-client -perm -u+x 2>/dev/null | head -n 1 || true)"
    [[ -n "$client" ]] && break
  done
fi
sanitized=0
if ldd "$program" | grep -q libasan; then sanitized=1; fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vindrel-stress.XXXXXX")"
helper="$work/stress-x11-helper"
# shellcheck disable=SC2046
cc -std=c11 -O2 -Wall -o "$helper" "$root/scripts/stress-x11-helper.c" $(pkg-config --cflags --libs xcb xcb-xtest)
if [[ -z "$client" ]]; then
  # No tree has it built: it is one file, compiled here as its target would be.
  client="$work/vindrel-x11-test-client"
  # shellcheck disable=SC2046
  c++ -std=c++20 -O2 -o "$client" "$root/Tests/Support/X11/Programs/vindrel-x11-test-client.cpp" $(pkg-config --cflags --libs xcb xcb-icccm)
fi
[[ -x "$client" ]] || { echo "stress-x11: no test client at $client" >&2; exit 2; }

say() { printf '[%s] %s\n' "$(date +%T)" "$*" | tee -a "$work/run.log"; }
# A line in the program's log (opened for appending by both) where each step begins, so that its lines can be told apart.
mark() { printf -- '--- stress-x11 %s: %s\n' "$(date +%T)" "$*" >>"$work/vindrel.log"; }

started=()
vindrel_pid=""
stop_started() {
  trap - EXIT INT TERM
  local index
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do kill "${started[index]}" 2>/dev/null || true; done
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do wait "${started[index]}" 2>/dev/null || true; done
}
trap stop_started EXIT
trap 'exit 130' INT TERM

# A display of our own: the first number from :140 on with neither a lock file nor a socket, and whose server stays up.
display=""
for number in $(seq 140 239); do
  [[ -e "/tmp/.X$number-lock" || -e "/tmp/.X11-unix/X$number" ]] && continue
  Xvfb ":$number" -noreset -nolisten tcp -screen 0 1920x1080x24 >"$work/xvfb.log" 2>&1 &
  server=$!
  for _ in $(seq 1 100); do
    [[ -S "/tmp/.X11-unix/X$number" ]] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$server" 2>/dev/null && [[ -S "/tmp/.X11-unix/X$number" ]]; then
    started+=("$server")
    display=":$number"
    break
  fi
  wait "$server" 2>/dev/null || true
done
[[ -n "$display" ]] || { echo "stress-x11: no free display from :140 to :239" >&2; exit 1; }
export DISPLAY="$display"
openbox --config-file "$root/Tests/Support/X11/openbox-rc.xml" --sm-disable >"$work/openbox.log" 2>&1 &
started+=($!)
openbox_pid=$!
"$helper" wait-wm 30 >/dev/null || { echo "stress-x11: openbox did not start; see $work/openbox.log" >&2; exit 1; }
if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false >"$work/trayer.log" 2>&1 &
  started+=($!)
fi
say "display $DISPLAY, program $program (sanitized=$sanitized), client $client, work folder $work"

loads=()
note_load() { loads+=("$1 $(cut -d' ' -f1-3 /proc/loadavg)"); }
alive() { [[ -n "$vindrel_pid" && -r "/proc/$vindrel_pid/stat" ]] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$vindrel_pid/stat"; }
rss_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$vindrel_pid/status" 2>/dev/null || echo "-"; }
cpu_ticks() { sed 's/^.*) //' "/proc/$vindrel_pid/stat" | awk '{ print $12 + $13 }'; }
idle_cpu() {
  local before after
  before="$(cpu_ticks)"
  sleep "$idle_seconds"
  after="$(cpu_ticks)"
  awk -v ticks="$((after - before))" -v hz="$(getconf CLK_TCK)" -v seconds="$idle_seconds" \
    'BEGIN { printf "%.2f", 100 * ticks / hz / seconds }'
}
# Trims the heap, then has malloc_stats write its totals into the program's log: the bytes in use tell a leak apart
# from memory the allocator keeps. Sets heap_in_use (MiB).
heap_in_use="-"
# (Under AddressSanitizer malloc_stats prints the sanitizer's allocator statistics instead, quarantine included.)
trim() {
  gdb -p "$vindrel_pid" -batch -nx -ex 'call (int)malloc_trim(0)' -ex 'call (void)malloc_stats()' >>"$work/gdb.log" 2>&1 ||
    say "gdb could not call malloc_trim"
  sleep 1
  heap_in_use="$(awk '/^Total \(incl. mmap\):/ { total = 1; next } total && /^in use bytes/ { value = $NF; total = 0 }
    END { if (value != "") printf "%.1f", value / 1048576; else print "-" }' "$work/vindrel.log")"
}
# Gives up the run at the first sign that the program is gone; the report still follows.
died_at=""
check_alive() {
  if [[ -z "$died_at" ]] && ! alive; then
    died_at="$1"
    say "Vindrel is gone ($1)"
  fi
  [[ -z "$died_at" ]]
}

# The test applications: one process each, fed commands through a FIFO, replying into a file.
declare -A client_fd client_pongs
start_client() {
  local name="$1" fd
  mkfifo "$work/$name.in"
  "$client" <"$work/$name.in" >"$work/$name.out" 2>&1 &
  started+=($!)
  exec {fd}>"$work/$name.in"
  client_fd[$name]=$fd
  client_pongs[$name]=0
}
send() {
  local name="$1"
  shift
  printf '%s\n' "$@" >&"${client_fd[$name]}"
}
# Waits until the client has answered everything sent so far.
settle_client() {
  local name="$1" seconds="${2:-120}"
  send "$name" ping
  client_pongs[$name]=$((client_pongs[$name] + 1))
  for _ in $(seq 1 $((seconds * 10))); do
    (($(grep -c '^pong$' "$work/$name.out" || true) >= client_pongs[$name])) && return 0
    sleep 0.1
  done
  say "client $name did not answer in $seconds s"
  return 1
}
window_id() { sed -n "s/^window name=$2 id=//p" "$work/$1.out" | head -n 1; }

# The program with folders of its own, its log on standard error.
home="$work/home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/bin" "$home/support" "$home/runtime"
chmod 700 "$home/support" "$home/runtime"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/xdg-open.log"\n' "$home" >"$home/bin/xdg-open"
chmod +x "$home/bin/xdg-open"
client_count_before="$("$helper" wait-clients 0 500 10 | awk '{ print $2 }')"
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
  VINDREL_SUPPORT_DIR="$home/support" VINDREL_LOG_STDERR=1 VINDREL_PERFORMANCE_LOG=1 PATH="$home/bin:$PATH" \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt" \
  "$program" --skip-welcome >"$work/vindrel.out" 2>>"$work/vindrel.log" &
vindrel_pid=$!
started+=("$vindrel_pid")
ready=0
for _ in $(seq 1 1800); do
  grep -q "Hotkeys registered" "$work/vindrel.log" && { ready=1; break; }
  alive || break
  sleep 0.1
done
((ready)) || { say "Vindrel did not register its shortcuts; see $work/vindrel.log"; tail -n 20 "$work/vindrel.log" >&2; exit 1; }
say "Vindrel pid $vindrel_pid ready"

# N ordinary windows: six applications, a quarter of the windows on each desktop.
mark "opening $windows windows"
applications=6
for ((app = 0; app < applications; app++)); do start_client "app$app"; done
for ((index = 0; index < windows; index++)); do
  app=$((index % applications))
  send "app$app" "open name=w$index title=Document%20$index%20-%20App%20$app class=app$app,App$app desktop=$(((index / applications) % 4)) geometry=$((360 + index % 7 * 20))x$((240 + index % 5 * 20))+$((index * 37 % 1400))+$((index * 53 % 700))"
done
for ((app = 0; app < applications; app++)); do settle_client "app$app"; done
"$helper" wait-clients "$((client_count_before + windows))" 3000 300 | tee -a "$work/run.log" ||
  say "the window manager did not list all $windows windows"
sleep 5
check_alive "opening $windows windows" || true
note_load "windows open"
rss_start="$(rss_mib)"
say "RSS at $windows windows: $rss_start MiB; reading idle CPU for $idle_seconds s"
idle_start="-"
mark "idle at $windows windows"
if check_alive "idle"; then idle_start="$(idle_cpu)"; note_load "idle at $windows windows"; fi
say "idle CPU at $windows windows: $idle_start %"

# Hostile clients.
rss_hostile="-" rss_hostile_trimmed="-" heap_hostile="-"
if check_alive "before the hostile clients"; then
  mark "hostile clients"
  start_client hostile
  # A mebibyte of text: plain letters, euro signs (three bytes each), and bytes that are never UTF-8 with controls.
  repeat() { local text="$1" count="$2"; while ((count > 1)); do text+="$text"; count=$((count / 2)); done; printf '%s' "$text"; }
  megabyte_ascii="$(repeat a 1048576)"
  megabyte_euro="$(repeat '%E2%82%AC' 262144)$(repeat '%E2%82%AC' 65536)$(repeat '%E2%82%AC' 32768)"
  megabyte_invalid="$(repeat '%FF%C0%80%ED%A0%80%01%1B' 131072)"
  vindrel_forged="$vindrel_pid"
  server_pid="${started[0]}"
  send hostile \
    "open name=h-mib-ascii title=$megabyte_ascii class=hostile,Hostile" \
    "open name=h-mib-euro title=$megabyte_euro class=hostile,Hostile" \
    "open name=h-mib-invalid title=$megabyte_invalid legacy-title=$megabyte_invalid class=hostile,Hostile" \
    "open name=h-mib-class title=huge%20class class=$megabyte_ascii,$megabyte_ascii" \
    "open name=h-invalid title=%FF%FE%FD%20%C3%20%C0%AF%20%ED%A0%80%20%F8%88%80%80%80%20%F4%90%80%80 class=hostile,Hostile" \
    "open name=h-control title=%00%01%02%07%08%09%0A%0D%1B[31mred%1B[0m%7F%E2%80%AE%E2%80%8B%EF%BB%BFend class=hostile,Hostile" \
    "open name=h-legacy legacy-title=caf%E9%20%FF%00 class=hostile,Hostile" \
    "open name=h-untitled class=hostile,Hostile" \
    "open name=h-empty title= class=,"
  for pid in 0 1 999999999 4294967295 "$vindrel_forged" "$server_pid" "$openbox_pid" none; do
    send hostile "open name=h-pid-$pid title=forged%20pid%20$pid class=hostile,Hostile pid=$pid"
  done
  send hostile \
    "open name=h-icon-malformed title=malformed%20icon icon=malformed" \
    "open name=h-icon-large title=1024x1024%20icon icon=1024x1024" \
    "open name=h-chain-1 title=chain%201" \
    "open name=h-chain-2 title=chain%202 transient-for=h-chain-1 type=dialog modal=1" \
    "open name=h-chain-3 title=chain%203 transient-for=h-chain-2 type=dialog" \
    "open name=h-iconic title=iconic iconic=1 skip-taskbar=1 desktop=all"
  settle_client hostile 300 || true
  mkfifo "$work/hostile-helper.in"
  "$helper" hostile "$property_mib" <"$work/hostile-helper.in" >"$work/hostile-helper.out" 2>&1 &
  started+=($!)
  exec {hostile_fd}>"$work/hostile-helper.in"
  for _ in $(seq 1 3000); do
    grep -q "windows mapped" "$work/hostile-helper.out" && break
    sleep 0.1
  done
  tee -a "$work/run.log" <"$work/hostile-helper.out"
  check_alive "hostile properties" || true
  "$helper" retitle "$retitle_seconds" | tee -a "$work/run.log" || true
  note_load "hostile clients and retitling"
  "$helper" wait-clients 1 3000 300 | tee -a "$work/run.log" || true
  sleep 5
  if check_alive "hostile clients"; then
    rss_hostile="$(rss_mib)"
    trim
    rss_hostile_trimmed="$(rss_mib)" heap_hostile="$heap_in_use"
    say "RSS with the hostile clients: $rss_hostile MiB, after malloc_trim $rss_hostile_trimmed MiB (heap in use $heap_in_use MiB)"
  fi
fi

# Churn, with desktop-switch storms and Super+Tab holds between two windows of the first desktop.
# A storm leaves the focus wherever the manager puts it on each desktop: the pair is activated in turn before each hold,
# so the hold has one right answer, the first window. The second goes first too: activating the window that already
# has the focus changes nothing the program could see. Each focus lasts half a second, as a person's would: the
# program does not count a window it only saw focused for a few milliseconds as visited.
hold_pair() {
  local log="$1" window
  for window in "$second" "$first" "$second"; do
    "$helper" activate "$window" >>"$log" 2>&1 || return 1
    sleep 0.5
  done
  "$helper" hold "$first" "$second" 700 >>"$log" 2>&1
}
# Both on the first desktop: the holds switch within the current desktop.
first="$(window_id app0 w0)" second="$(window_id app0 "w$((applications * 4))")"
storms=0 holds_done=0 holds_failed=0 churned=0
rss_rounds=() rss_rounds_trimmed=() heap_rounds=()
if check_alive "before the churn"; then
  per_round=$(((churn + rounds - 1) / rounds))
  # Half of each round's windows come from one process that lives through every round, as an application opening and
  # closing windows all day; the other half from short-lived processes, a batch each.
  mkfifo "$work/churn-server.in"
  "$helper" churn-server "$batch" 50 3 <"$work/churn-server.in" >"$work/churn-server.log" 2>&1 &
  started+=($!)
  exec {churn_fd}>"$work/churn-server.in"
  # Whether this round's churn still runs: the short-lived processes' churner, or the long-lived one's answer not in.
  churning() { kill -0 "$churner" 2>/dev/null || (($(grep -c '^churned' "$work/churn-server.log" || true) < round)); }
  for ((round = 1; round <= rounds; round++)); do
    mark "churn round $round"
    in_one=$((per_round / 2))
    echo "$in_one" >&"$churn_fd"
    # Each batch lives 50 ms on the last desktop: long enough for the manager to take most windows in, so the program
    # hears of them as of real windows, and out of the way of the holds on the first desktop.
    "$helper" churn "$((per_round - in_one))" "$batch" 50 3 >"$work/churn-$round.log" 2>&1 &
    churner=$!
    started+=("$churner")
    # Memory read every 5 s while the churn runs, whatever the storms and holds are doing.
    (while churning && alive; do
      echo "$(date +%T) $(rss_mib)" >>"$work/rss-during-churn.log"
      sleep 5
    done) &
    started+=($!)
    while churning && check_alive "churn round $round"; do
      "$helper" storm 400 >>"$work/storms.log" 2>&1 && storms=$((storms + 1))
      sleep 1
      # The holds spread evenly over the rounds.
      if ((holds_done < (holds * round + rounds - 1) / rounds)) && check_alive "churn round $round"; then
        hold_pair "$work/holds.log" || holds_failed=$((holds_failed + 1))
        holds_done=$((holds_done + 1))
      fi
      sleep 2
    done
    wait "$churner" || say "churn round $round: some batches failed"
    tail -n 1 "$work/churn-$round.log" | tee -a "$work/run.log"
    made="$(sed -n 's/^churn \([0-9]*\) windows in.*/\1/p' "$work/churn-$round.log" | tail -n 1)"
    churned=$((churned + ${made:-0}))
    if alive; then
      sed -n "${round}p" "$work/churn-server.log" | sed 's/^/one process: /' | tee -a "$work/run.log"
      made="$(sed -n "${round}s/^churned \([0-9]*\) windows.*/\1/p" "$work/churn-server.log")"
      churned=$((churned + ${made:-0}))
    fi
    note_load "churn round $round"
    check_alive "churn round $round" || break
    "$helper" wait-clients 1 3000 300 >/dev/null || true
    sleep 5
    rss_rounds+=("$(rss_mib)")
    trim
    rss_rounds_trimmed+=("$(rss_mib)")
    heap_rounds+=("$heap_in_use")
    say "after churn round $round ($churned windows): RSS ${rss_rounds[-1]} MiB, after malloc_trim ${rss_rounds_trimmed[-1]} MiB (heap in use $heap_in_use MiB)"
  done
  # Holds still owed once the churn ended early are made now, so that each run shows its count.
  while ((holds_done < holds)) && check_alive "holds"; do
    hold_pair "$work/holds.log" || holds_failed=$((holds_failed + 1))
    holds_done=$((holds_done + 1))
    sleep 1
  done
fi
idle_end="-"
mark "idle after the churn"
if check_alive "after the churn"; then idle_end="$(idle_cpu)"; note_load "idle after the churn"; fi
say "idle CPU after the churn: $idle_end %"

# Icons whose stated size wraps in 32 bits crash openbox: the manager goes away under the running program and a new
# one is started; once it manages the windows again a hold must switch as before.
wm_return="-"
if check_alive "before the window manager's crash"; then
  mark "window manager crash"
  "$helper" wm-crash | tee -a "$work/run.log"
  if ! kill -0 "$openbox_pid" 2>/dev/null || ! "$helper" wait-wm 2 >/dev/null; then
    { wait "$openbox_pid"; } 2>/dev/null || say "openbox ended with status $?"
    openbox --config-file "$root/Tests/Support/X11/openbox-rc.xml" --sm-disable >>"$work/openbox.log" 2>&1 &
    started+=($!)
    openbox_pid=$!
    "$helper" wait-wm 30 >/dev/null || say "openbox did not come back"
    returned="$(date +%s)"
    mark "window manager back"
    # How long the shortcuts stay away: the program's last word on them since the crash must be "registered".
    shortcuts="not back within 120 s"
    for tenth in $(seq 1 1200); do
      last="$(sed -n '/^--- stress-x11 .*: window manager crash$/,$p' "$work/vindrel.log" |
        grep -oE 'Hotkeys (registered|released|inactive)' | tail -n 1 || true)"
      if [[ "$last" == "Hotkeys registered" ]]; then
        shortcuts="back $(awk -v tenths="$tenth" 'BEGIN { printf "%.1f", tenths / 10 }') s after it"
        break
      fi
      if [[ -z "$last" ]] && ((tenth >= 100)); then
        shortcuts="never dropped"
        break
      fi
      sleep 0.1
    done
    "$helper" wait-clients 1 3000 120 >/dev/null || true
    wm_return="shortcuts $shortcuts; no switch"
    # A hold is tried for about a minute.
    for _ in $(seq 1 15); do
      check_alive "after the window manager's return" || break
      if hold_pair "$work/holds-after-wm-return.log"; then
        wm_return="shortcuts $shortcuts; a hold switched $(($(date +%s) - returned)) s after it"
        break
      fi
      sleep 2
    done
  else
    wm_return="openbox outlived the icons"
  fi
  say "window manager crash and return: $wm_return"
  check_alive "after the window manager's return" || true
fi

# The end: SIGTERM, the exit status and the saved activity ledger.
ledger="$home/support/window-activity.json"
exit_status="-" ledger_written="no"
if alive; then
  signalled="$(date +%s.%N)"
  mark "SIGTERM"
  kill -TERM "$vindrel_pid"
  for _ in $(seq 1 1200); do alive || break; sleep 0.1; done
fi
if alive; then
  say "Vindrel still runs 120 s after SIGTERM; killing it"
  kill -KILL "$vindrel_pid"
fi
set +e
wait "$vindrel_pid"
exit_status=$?
set -e
# The hostile windows' process ends once its input closes.
[[ -n "${hostile_fd:-}" ]] && exec {hostile_fd}>&-
if [[ -s "$ledger" ]] && [[ -z "${signalled:-}" || "$(stat -c %Y "$ledger")" -ge "${signalled%.*}" ]]; then ledger_written="yes"; fi

# Errors before the window manager's crash, and from it on (where the loss of the manager is rightly reported).
count_lines() {
  awk -v pattern="$1" '/^--- stress-x11 .*: window manager crash$/ { after = 1 } $0 ~ pattern { count[after + 0]++ }
    END { printf "%d / %d", count[0], count[1] }' "$work/vindrel.log"
}
error_lines="$(count_lines '\\] (error|fault):')"
sanitizer_lines="$(count_lines 'ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: (Address|Leak|Undefined)')"
report="$work/report.md"
{
  echo "## Vindrel under hostile clients and churn ($(date +%F), $(basename "$(dirname "$(dirname "$(dirname "$program")")")"), sanitized=$sanitized)"
  echo
  echo "| windows | churned | RSS start | with hostile / trimmed | after each churn round / trimmed | idle CPU at start / after churn | holds switched | manager crash and return | crashed | error lines before / after the crash | sanitizer lines before / after | exit after SIGTERM | ledger saved |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  rounds_text=""
  for index in "${!rss_rounds[@]}"; do rounds_text+="${rounds_text:+; }${rss_rounds[index]} / ${rss_rounds_trimmed[index]}"; done
  echo "| $windows | $churned | $rss_start MiB | $rss_hostile / $rss_hostile_trimmed MiB | ${rounds_text:--} MiB | $idle_start % / $idle_end % | $((holds_done - holds_failed)) of $holds_done | $wm_return | ${died_at:-no} | $error_lines | $sanitizer_lines | $exit_status | $ledger_written |"
  echo
  if [[ -s "$work/rss-during-churn.log" ]]; then
    awk '{ if (min == "" || $2 < min) min = $2; if ($2 > max) max = $2 }
      END { printf "RSS during the churn (%d readings): %s to %s MiB.\n", NR, min, max }' "$work/rss-during-churn.log"
  fi
  echo "Heap in use (malloc_stats, MiB) with the hostile clients and after each churn round: $heap_hostile; ${heap_rounds[*]:-}."
  echo "Desktop-switch storms (400 switches each): $storms. Load average (1, 5, 15 min) at each step:"
  for entry in "${loads[@]}"; do echo "- $entry"; done
  echo
  echo "Hostile properties the server took:"
  sed -n 's/^hostile \(huge.*\)/- \1/p' "$work/hostile-helper.out" 2>/dev/null || true
  grep -h '^retitle' "$work/run.log" | sed 's/^/- /' || true
  if grep -qE '\] (error|fault):|ERROR: |runtime error:|SUMMARY: ' "$work/vindrel.log"; then
    echo
    echo "Error lines (distinct, first 20; the crash of the window manager starts at the line \"window manager crash\"):"
    grep -E '^--- stress-x11 .*window manager crash|\] (error|fault):|ERROR: |runtime error:|SUMMARY: ' "$work/vindrel.log" |
      sed -E 's/elapsedMs=[0-9]+/elapsedMs=N/; s/attempt=[0-9]+/attempt=N/' | cut -c 1-200 | uniq -c | head -n 20 | sed 's/^/    /'
  fi
  echo
  echo "Holds:"
  sed 's/^/    /' "$work/holds.log" 2>/dev/null || true
} >"$report"
cat "$report"
say "logs and report in $work"
