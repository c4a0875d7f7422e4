#!/bin/bash
# The resident memory of the application with a large project open and left alone: opens the bundle in
# vorn-studio (offscreen, in a home of its own, so every run starts with empty caches and the same sweep),
# prints VmRSS in MiB once a second, then ends it with SIGTERM. Make the bundle with
# vorn_large_project_bundle; run the binaries to compare one after the other, alternating.
#
#   bench/app/large-project-idle-memory.sh <vorn-studio> <bundle>.vornproj [seconds] [label]
set -eu
studio=$1
bundle=$2
seconds=${3:-60}
label=${4:-$(basename "$studio")}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp -r "$bundle" "$home/Project.vornproj"
mkdir -m 700 "$home/run"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
  XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen "$studio" "$home/Project.vornproj" >"$home/log" 2>&1 &
pid=$!
line=$label
for _ in $(seq 1 "$seconds"); do
  sleep 1
  line="$line $(awk '/^VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$pid/status" 2>/dev/null || echo -)"
done
echo "$line"
kill -TERM "$pid"
wait "$pid" || true
