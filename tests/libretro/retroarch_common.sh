# Shared by the RetroArch tests (sourced): a private RetroArch with null
# drivers, every online feature off and every folder inside the test's
# own, run under strace so that any address but 127.0.0.1 fails the test.
#
# The caller sets CORE (velnor_libretro.so, its .info file beside it) and
# WORK (an empty folder) and runs inside an X server and a D-Bus session
# (see ra_enter).

# Re-runs the calling script inside a private network namespace (only the
# loopback device) when the system allows one, then in Xvfb and a D-Bus
# session. The script sees RA_INSIDE=1 there.
ra_enter() {
  if [ -z "${RA_NETNS:-}" ] && unshare --net true 2>/dev/null; then
    RA_NETNS=1 exec unshare --net sh -c 'ip link set lo up 2>/dev/null || true; exec "$0" "$@"' "$0" "$@"
  fi
  if [ -z "${RA_INSIDE:-}" ]; then
    # The window tests' X server: a display number of its own, so runs at
    # once never take the same one.
    # shellcheck source=../gui/xvfb_common.sh
    . "$(dirname "${BASH_SOURCE[0]}")/../gui/xvfb_common.sh"
    local status=0
    RA_INSIDE=1 with_xvfb dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
  fi
}

# ra_config DIR [EXTRA LINES]: DIR/retroarch.cfg and the folders it names.
ra_config() {
  local dir=$1 line; shift
  mkdir -p "$dir/home" "$dir/saves" "$dir/states" "$dir/shots" "$dir/playlists" "$dir/system" \
           "$dir/cache" "$dir/thumbnails" "$dir/logs" "$dir/cheats" "$dir/config" "$dir/info"
  # The core's info file beside a copy of the core, so RetroArch's cache
  # of info files lands in the test's folder.
  # (Not when RA_CORE names a core to find elsewhere.)
  if [ -z "${RA_CORE:-}" ]; then
    cp "$CORE" "$dir/info/"
    cp "$(dirname "$CORE")/velnor_libretro.info" "$dir/info/"
  fi
  cat >"$dir/retroarch.cfg" <<CFG
video_driver = "null"
audio_driver = "null"
input_driver = "null"
input_joypad_driver = "null"
menu_driver = "null"
camera_driver = "null"
location_driver = "null"
midi_driver = "null"
record_driver = "null"
wifi_driver = "null"
bluetooth_driver = "null"
libretro_directory = "$dir/info"
libretro_info_path = "$dir/info"
core_info_cache_enable = "false"
savefile_directory = "$dir/saves"
savestate_directory = "$dir/states"
screenshot_directory = "$dir/shots"
playlist_directory = "$dir/playlists"
content_history_path = "$dir/playlists/history.lpl"
content_favorites_path = "$dir/playlists/favorites.lpl"
system_directory = "$dir/system"
cache_directory = "$dir/cache"
thumbnails_directory = "$dir/thumbnails"
log_dir = "$dir/logs"
cheat_database_path = "$dir/cheats"
rgui_config_directory = "$dir/config"
input_remapping_directory = "$dir/config"
core_options_path = "$dir/config/retroarch-core-options.cfg"
global_core_options = "true"
config_save_on_exit = "false"
history_list_enable = "false"
content_runtime_log = "false"
content_runtime_log_aggregate = "false"
core_updater_buildbot_cores_url = ""
core_updater_buildbot_assets_url = ""
core_updater_auto_extract_archive = "false"
network_on_demand_thumbnails = "false"
menu_show_core_updater = "false"
cheevos_enable = "false"
discord_allow = "false"
netplay_public_announce = "false"
netplay_use_mitm_server = "false"
netplay_mitm_server = ""
network_cmd_enable = "false"
stdin_cmd_enable = "false"
network_remote_enable = "false"
netplay_nat_traversal = "false"
video_threaded = "false"
video_vsync = "false"
savestate_auto_save = "false"
savestate_auto_load = "false"
CFG
  for line in "$@"; do echo "$line" >>"$dir/retroarch.cfg"; done
}

# ra_run DIR NAME ARGS...: RetroArch with DIR's config and a HOME inside
# DIR, the core given to -L as RA_CORE says (default: the copy in
# DIR/info); its log in DIR/NAME.log, the network calls strace saw in
# DIR/NAME.net, its process id in DIR/NAME.pid (to stop it: strace lets
# its tracee run on when it is stopped itself).
ra_run() {
  local dir=$1 name=$2; shift 2
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache" \
    XDG_DATA_HOME="$dir/home/.local/share" \
    strace -f -qq -e trace=connect,sendto,sendmsg,sendmmsg -o "$dir/$name.net" \
    sh -c 'echo $$ >"$0"; exec "$@"' "$dir/$name.pid" \
    retroarch -c "$dir/retroarch.cfg" -L "${RA_CORE:-$dir/info/velnor_libretro.so}" --verbose \
    --log-file="$dir/$name.log" "$@" >"$dir/$name.out" 2>&1
}

# ra_stop DIR NAME: ends the RetroArch that ra_run DIR NAME started.
ra_stop() {
  local pid
  pid=$(cat "$1/$2.pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null || true
}

# ra_check_addresses DIR NAME: fails when RetroArch connected or sent to
# an Internet address other than 127.0.0.1 (local sockets are fine).
ra_check_addresses() {
  local net="$1/$2.net" bad
  bad=$(grep -E 'AF_INET6?' "$net" | grep -v 'inet_addr("127\.0\.0\.1")' || true)
  if [ -n "$bad" ]; then
    echo "RetroArch ($2) tried an address other than 127.0.0.1:" >&2
    echo "$bad" >&2
    return 1
  fi
}
