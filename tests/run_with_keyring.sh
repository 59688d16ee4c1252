#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service is a fresh,
# unlocked gnome-keyring in a temporary home, so that tests meet a real
# credential store and never touch the user's own.
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# The keyring needs a password to be created unlocked; it guards nothing but
# this throw-away home.
dbus-run-session -- sh -c '
  printf %s dv-teste | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  exec "$@"' sh "$@"
