#!/bin/bash
# Loopback server against nginx with one worker, one request per connection ("Connection: close"),
# with 1 and 64 concurrent clients (wrk). Prints requests per second, latency percentiles and the
# throughput ratio. Stops everything it starts.
# Usage: bench/http.sh [seconds per run, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
tools/install-deps.sh bench

jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTT_BUILD_TESTS=OFF -DTT_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$jobs" --target HttpBench >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

ours=$(free_port)
build-bench/bench/HttpBench "$ours" >"$work/ours.out" 2>&1 &
pids+=($!)

theirs=$(free_port)
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  server {
    listen 127.0.0.1:$theirs;
    location / { default_type "application/json; charset=utf-8"; return 200 '{"status":"OK"}\n'; }
  }
}
CONF
nginx -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/nginx.conf" &
pids+=($!)

wait_ready() {
  for _ in $(seq 100); do
    curl -fsS -o /dev/null "http://127.0.0.1:$1/health" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "bench: nothing answers on port $1" >&2
  exit 1
}
wait_ready "$ours"
wait_ready "$theirs"

# run <port> <connections> -> "rps p50 p90 p99" (latencies in ms)
run() {
  local threads=$(($2 < 4 ? 1 : 4))
  wrk -t"$threads" -c"$2" -d"${seconds}s" --latency -H 'Connection: close' "http://127.0.0.1:$1/health" >"$work/wrk.out"
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /^ +50%/ { p50 = ms($2) } /^ +90%/ { p90 = ms($2) } /^ +99%/ { p99 = ms($2) }
    /Requests\/sec/ { rps = $2 }
    /Socket errors|Non-2xx/ { errors = errors " [" $0 "]" }
    END { printf "%.0f %.3f %.3f %.3f%s\n", rps, p50, p90, p99, errors }' "$work/wrk.out"
}

printf '%-8s %-12s %12s %10s %10s %10s\n' clients server req/s p50_ms p90_ms p99_ms
for clients in 1 64; do
  read -r ours_rps ours_p50 ours_p90 ours_p99 ours_err <<<"$(run "$ours" "$clients")"
  read -r nginx_rps nginx_p50 nginx_p90 nginx_p99 nginx_err <<<"$(run "$theirs" "$clients")"
  printf '%-8s %-12s %12s %10s %10s %10s %s\n' "$clients" tavitrelvo "$ours_rps" "$ours_p50" "$ours_p90" "$ours_p99" "$ours_err"
  printf '%-8s %-12s %12s %10s %10s %10s %s\n' "$clients" nginx-1w "$nginx_rps" "$nginx_p50" "$nginx_p90" "$nginx_p99" "$nginx_err"
  awk -v a="$ours_rps" -v b="$nginx_rps" -v c="$clients" 'BEGIN { printf "%-8s ratio tavitrelvo/nginx throughput: %.2f\n", c, a / b }'
done
