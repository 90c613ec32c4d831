#!/usr/bin/env bash
# Installs what is missing, builds, installs the program folder outside the
# source tree, creates a demo database there when it has none, and starts Perlona.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/prepare.sh
PERLONA_HOME=${PERLONA_HOME:-$HOME/Perlona}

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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Perlona is installed in $PERLONA_HOME, but there is no display to show it on." >&2
  echo "Run it from a desktop session, or under a virtual display: xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec "$PERLONA_HOME/Perlona"
