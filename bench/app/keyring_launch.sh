#!/bin/sh
# Times the application's launch on a large project when the person's keyring takes DELAY seconds to start, as a
# desktop that starts it on demand does: a private session bus whose Secret Service (gnome-keyring) is started by the
# bus when first asked for, DELAY seconds late. Prints each run's figures (see KeyringLaunchProbe.cpp) and the load.
#
#   bench/app/keyring_launch.sh <probe> [runs] [delay]
#     probe  the vorn_keyring_launch_probe program
set -eu
probe=$(readlink -f "$1")
runs=${2:-5}
delay=${3:-8}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$home/services" "$home/data" "$home/config"
chmod 700 "$home/run"
cat > "$home/start-keyring.sh" <<SCRIPT
#!/bin/sh
if [ -e '$home/slow' ]; then sleep $delay; fi
printf '%s' vorn-bench | gnome-keyring-daemon --foreground --unlock --components=secrets
SCRIPT
chmod 700 "$home/start-keyring.sh"
printf "[D-BUS Service]\nName=org.freedesktop.secrets\nExec='%s'\n" "$home/start-keyring.sh" \
  > "$home/services/org.freedesktop.secrets.service"
cat > "$home/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$home/services</servicedir>
  <limit name="service_start_timeout">300000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
cat > "$home/steps.sh" <<'STEPS'
stop_keyring() {
  pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '/uint32/ {print $2}')
  if [ -n "$pid" ]; then kill $pid; while kill -0 $pid 2>/dev/null; do sleep 0.05; done; fi
}
"$PROBE" make "$HOME/project" >/dev/null
"$PROBE" store "$HOME/project"
stop_keyring
touch "$HOME/slow"
i=1
while [ $i -le $RUNS ]; do
  echo "run $i (load $(cut -d' ' -f1-3 /proc/loadavg))"
  "$PROBE" open "$HOME/project" 2>/dev/null | grep -E '^(window shown|first picture|first painted|session restored|longest stall)'
  stop_keyring
  i=$((i + 1))
done
STEPS
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" PROBE="$probe" \
  RUNS="$runs" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  dbus-run-session --config-file="$home/session.conf" -- sh "$home/steps.sh"
