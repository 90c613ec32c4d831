# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Sourced, not run.

PERLONA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  libsqlite3-dev sqlite3
  unixodbc-dev unixodbc odbcinst libsqliteodbc
  libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk xdg-utils xvfb xauth
  libnss-wrapper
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

perlona_build() {
  local build_dir=$1
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build_dir" -j "$(nproc)"
}
