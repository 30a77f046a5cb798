# Sourced by the bench scripts once they have set `work` to a scratch
# folder of their own: a private session bus for the run, the bus and the
# folder gone at the end, the environment the program runs under, and
# `home NAME`, a fresh home (with its XDG folders) under $work.
bus=""
trap '[ -n "$bus" ] && kill "$bus" 2>/dev/null; rm -rf "$work"' EXIT
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | { read -r a; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$a'; bus=$p"; })"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC

home() {
  export HOME="$work/home-$1"; rm -rf "$HOME"; mkdir -p "$HOME"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
}
