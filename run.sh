#!/usr/bin/env bash
# Installs what is missing, builds, installs the program folder outside the
# source tree, creates a demo database there when it has none, and starts Perlona.
set -euo pipefail
cd "$(dirname "$0")"
PERLONA_HOME=${PERLONA_HOME:-$HOME/Perlona}
# Written by a run that went through to the start: this checkout and the
# program folder; its time is when that run began. The build it installed is
# older than its second stamp.
stamp=build/.run-stamp
installed=build/.run-installed

no_display() {
  [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] || return 1
  echo "Perlona 已安装在 $PERLONA_HOME, 但没有可以显示它的屏幕。" >&2
  echo "请在桌面会话中运行, 或在虚拟显示器上运行: xvfb-run -s \"-screen 0 1280x1024x24\" ./run.sh" >&2
}

# Nothing to do: no file of the checkout or of the build is newer than the
# stamp, and the program folder, its database and the desktop entry are as
# that run left them. Perlona then starts at once, and nothing is printed.
if [ -f "$stamp" ] && [ -f "$installed" ] && [ -x "$PERLONA_HOME/Perlona" ] && [ -s "$PERLONA_HOME/vemo.mdb" ] &&
   [ -f "${XDG_DATA_HOME:-$HOME/.local/share}/applications/perlona.desktop" ] &&
   [ "$(<"$stamp")" = "$PWD"$'\n'"$(cd "$PERLONA_HOME" && pwd)" ] &&
   [ -z "$(find . \( -path './build*' -o -path ./.git \) -prune -o -newer "$stamp" -print -quit)" ] &&
   [ -z "$(find build/bin -newer "$installed" -print -quit)" ]; then
  no_display && exit 1
  exec "$PERLONA_HOME/Perlona"
fi

. scripts/prepare.sh
# A run that stops half-way leaves no stamp: the next one does everything again.
mkdir -p build
rm -f "$stamp" "$installed"
run_started=$(mktemp build/.run-stamp.XXXXXX)
trap 'rm -f "$run_started" "$run_started.text"' EXIT

perlona_install_packages
perlona_build build -DPERLONA_BUILD_TESTS=OFF -DPERLONA_BUILD_BENCH=OFF

mkdir -p "$PERLONA_HOME"
chmod 700 "$PERLONA_HOME"
# The desktop entry and the data source name it, so the path must not depend on where we stand.
PERLONA_HOME=$(cd "$PERLONA_HOME" && pwd)
# Only what changed is replaced, and by a rename: a running Perlona or dog
# (which outlives Perlona) keeps the file it has open. The operator's data is
# never part of an update (see the install rules).
cmake --install build --prefix "$PERLONA_HOME" >/dev/null
# The sign-in loads the control library only when no other account could
# change it; a build made under a group-writable umask must not break that.
chmod -R go-w "$PERLONA_HOME"

# An empty file is what a driver left of a missing database: set-up makes it anew.
if [ ! -s "$PERLONA_HOME/vemo.mdb" ]; then
  # No prompt: the tool makes an initial password and prints it once.
  "$PERLONA_HOME/perlona-setup" --folder "$PERLONA_HOME" --demo </dev/null
else
  # The folder may have moved; the control's registration follows the library.
  "$PERLONA_HOME/regsvr" "$PERLONA_HOME/libvemoTlct.so" >/dev/null
fi

perlona_install_desktop_entry "$PERLONA_HOME" || echo "未安装桌面菜单项; Perlona 仍可从 $PERLONA_HOME/Perlona 启动。" >&2

# A folder that is not ready says so here rather than in a sign-in that fails.
if ! report=$("$PERLONA_HOME/perlona-setup" --folder "$PERLONA_HOME" --check 2>&1); then
  printf '%s\n' "$report" >&2
  echo "程序文件夹 $PERLONA_HOME 还不能使用: 请按上面标着 [失败] 的各行处理, 再运行 ./run.sh。" >&2
  exit 1
fi

# The stamp keeps the time this run began: a file changed while it built is newer.
printf '%s\n%s' "$PWD" "$PERLONA_HOME" >"$run_started.text"
touch -r "$run_started" "$run_started.text"
touch "$installed"
mv -f "$run_started.text" "$stamp"
rm -f "$run_started"

no_display && exit 1
exec "$PERLONA_HOME/Perlona"
