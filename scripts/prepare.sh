# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Sourced, not run.

PERLONA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-charts-dev
  libsqlite3-dev sqlite3 libxlsxwriter-dev python3-openpyxl poppler-utils
  unixodbc-dev unixodbc odbcinst libsqliteodbc
  libsodium-dev libminizip-dev libreoffice-calc-nogui
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  postgresql odbc-postgresql
  fonts-noto-cjk fonts-wqy-microhei qt6-translations-l10n xdg-utils xvfb xauth libxtst-dev
  desktop-file-utils libglib2.0-bin libnss-wrapper
)

perlona_missing_packages() {
  local p
  for p in "${PERLONA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$p"
  done
}

perlona_install_packages() {
  local missing
  mapfile -t missing < <(perlona_missing_packages)
  [ ${#missing[@]} -eq 0 ] && return 0
  # sudo clears the environment, so the frontend is set on the far side of it.
  local as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
    else
      echo "Perlona needs these Debian packages: ${missing[*]}" >&2
      echo "Run this script as root, or install sudo, or install them yourself with apt-get." >&2
      exit 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get install -y -q "${missing[@]}" >/dev/null 2>&1 || {
    "${as_root[@]}" apt-get update -q >/dev/null
    "${as_root[@]}" apt-get install -y -q "${missing[@]}"
  }
}

# Installs the desktop entry for the program folder $1 into the user's
# applications folder (XDG), so that the desktop menu starts Perlona.
perlona_install_desktop_entry() {
  local folder=$1
  local apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  local template
  template="$(dirname "${BASH_SOURCE[0]}")/../assets/perlona.desktop.in"
  # A line break ends the key; a % cannot stand inside a quoted argument of
  # Exec (menus read %% there as a field code, not as a percent sign).
  case "$folder" in
    *$'\n'*|*$'\r'*|*%*)
      echo "程序文件夹名含换行或 %, 桌面菜单项无法指向它: $folder" >&2
      return 1 ;;
  esac
  # Exec takes the program as one quoted argument: \ " ` $ are escaped inside
  # the quotes, then every \ is doubled again as the file's own string escape.
  local arg="$folder/Perlona"
  arg=${arg//\\/\\\\}
  arg=${arg//\"/\\\"}
  arg=${arg//\`/\\\`}
  arg=${arg//\$/\\\$}
  arg=${arg//\\/\\\\}
  local icon="$folder/perlona.png"
  icon=${icon//\\/\\\\}
  local entry
  entry=$(<"$template")
  entry=${entry//@EXEC@/"\"$arg\""}
  entry=${entry//@ICON@/"$icon"}
  mkdir -p "$apps"
  printf '%s\n' "$entry" >"$apps/.perlona.desktop.new"
  mv -f "$apps/.perlona.desktop.new" "$apps/perlona.desktop"
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$apps" || true
  fi
}

# perlona_build DIR [-DOPTION=VALUE...]: the options are set on every call, so
# a build folder made by the other script builds what this one needs.
perlona_build() {
  local build_dir=$1
  shift
  if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  fi
  cmake --build "$build_dir" -j "$(nproc)"
}
