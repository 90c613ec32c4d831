#!/usr/bin/env bash
# Installs what is missing, builds, installs the program folder outside the
# source tree, creates a demo database there when it has none, and starts Perlona.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/prepare.sh
PERLONA_HOME=${PERLONA_HOME:-$HOME/Perlona}

perlona_install_packages
perlona_build build

mkdir -p "$PERLONA_HOME"
chmod 700 "$PERLONA_HOME"
# The operator's data is never part of an update.
for f in build/bin/*; do
  case "$(basename "$f")" in
    vemo.mdb|vemo.mdb-wal|vemo.mdb-shm) continue ;;
  esac
  cp -a "$f" "$PERLONA_HOME/"
done

if [ ! -f "$PERLONA_HOME/vemo.mdb" ]; then
  # No prompt: the tool makes an initial password and prints it once.
  "$PERLONA_HOME/perlona-setup" --folder "$PERLONA_HOME" --demo </dev/null
else
  # The folder may have moved; the control's registration follows the library.
  "$PERLONA_HOME/regsvr" "$PERLONA_HOME/libvemoTlct.so" >/dev/null
fi

exec "$PERLONA_HOME/Perlona"
