#!/usr/bin/env bash
# bench/serve.sh BENCH_BUILD DATA RESULTS RECORDS DB   (run by bench/run.sh)
#
# jovserve under load: HamDB JSON lookups of random stored calls (from the
# record lines RECORDS, whose databases are DB under DATA/callbk) over
# kept-alive connections on loopback, from 1 and then 8 clients
# (jov_serve_client), against one server process with its default logging
# and its default pool of threads; then 8 clients against a server of one
# thread (--threads 1), for comparison; beside them, in the same run, the
# same lookups made directly in Tcl. Writes RESULTS/serve-table.txt.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=$1 data=$2 results=$3 records=$4 db=$5
seconds=${JOV_SERVE_SECONDS:-5}
say() { echo "bench: $*" >&2; }
with_callbook() { "$repo/tests/with-callbook" "$data/callbk" "$data/empty" -- "$@"; }

calls=$results/serve-calls.txt
awk -F, 'NF > 2 {print $1}' "$records" | shuf -n 20000 --random-source=<(yes) >"$calls"

say "jovserve: HamDB JSON lookups, 1 and 8 kept-alive clients, ${seconds} s each"
log=$results/serve.log
# The server and its clients share the namespace that shows the callbook.
with_callbook bash -c '
  set -euo pipefail
  build=$1 db=$2 calls=$3 log=$4 seconds=$5
  server=
  trap "[ -z \"\$server\" ] || { kill -TERM \$server 2>/dev/null; wait \$server; }" EXIT
  # start_server ARGS...: a server of its own; sets server and port.
  start_server() {
    tclsh "$build/jovserve" --db "$db" --listen 127.0.0.1:0 "$@" 2>"$log" &
    server=$!
    port=
    for _ in $(seq 400); do
      port=$(sed -n "s/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p" "$log")
      [ -n "$port" ] && break
      sleep 0.05
    done
    [ -n "$port" ] || { cat "$log" >&2; exit 1; }
    "$build/jov_serve_client" "$port" 1 1 "$calls" >/dev/null
  }
  stop_server() { kill -TERM "$server"; wait "$server"; server=; }
  start_server
  echo "pool $(sed -n "s/.*listening on .*, \([0-9]*\) answering thread.*/\1/p" "$log")"
  "$build/jov_serve_client" "$port" 1 "$seconds" "$calls"
  "$build/jov_serve_client" "$port" 8 "$seconds" "$calls"
  stop_server
  start_server --threads 1
  echo "pool 1"
  "$build/jov_serve_client" "$port" 8 "$seconds" "$calls"
  stop_server
  tclsh "$0/bench/serve_direct.tcl" "$build" "$db" "$calls"
' "$repo" "$bench_build" "$db" "$calls" "$log" "$seconds" >"$results/serve.txt"

awk -v calls="$(wc -l <"$calls")" '
  /^pool/ {threads = $2}
  /^clients/ {rows[++n] = sprintf("| %d | %d | %d | %.0f | %.3f | %.3f |", threads, $2, $4, $8, $10 / 1000, $12 / 1000)}
  /^lookup_us/ {lookup = $2; answer = $4}
  END {
    print ""
    print "jovserve: HamDB JSON lookups of " calls " random stored calls, kept-alive connections on loopback"
    print "(goal: at least 5,000 a second from one server process, median at most 0.3 ms)"
    print ""
    print "| answering threads | clients | requests | per second | median ms | 99th percentile ms |"
    print "|---|---|---|---|---|---|"
    for (i = 1; i <= n; i++) print rows[i]
    print ""
    printf "The same lookups made directly in Tcl: %.1f us the lookup (jov::xref, jov::record, jov::nameparts), %.1f us with the HamDB JSON answer built\n", lookup, answer
  }' "$results/serve.txt" | tee "$results/serve-table.txt"
