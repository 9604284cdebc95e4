# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail

RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ORVA_BUILD:-$RAIZ/build}

PACOTES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libssh2-1-dev libssl-dev openssl qtkeychain-qt6-dev
  7zip mariadb-server mariadb-client openssh-server openssh-client
  xvfb xauth fonts-dejavu-core fonts-wine iproute2 acl
)

# Extra packages a script needs besides those (the tests' clang-format) are its arguments.
instalar_pacotes() {
  local faltam=()
  local p
  for p in "${PACOTES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      faltam+=("$p")
    fi
  done
  [ ${#faltam[@]} -eq 0 ] && return 0
  echo "Instalando pacotes: ${faltam[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Execute como root para instalar: ${faltam[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  # Starts no system service (the system's sshd, MariaDB) and leaves none enabled.
  "${sudo[@]}" bash "$RAIZ/scripts/instalar-pacotes.sh" "${faltam[@]}"
}

compilar() {
  cmake -S "$RAIZ" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

# Every C++ file of ours as .clang-format says; lists the ones that differ and fails.
formato_verificar() {
  local fora
  fora=$(cd "$RAIZ" && find src app tests bench -name '*.cpp' -o -name '*.h' | sort |
    xargs clang-format --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: .*/\1/p' | sort -u)
  if [ -n "$fora" ]; then
    echo "Arquivos fora do formato de .clang-format (clang-format -i corrige):" >&2
    printf '  %s\n' $fora >&2
    return 1
  fi
}

# Benchmarks: an optimised build of their own beside the normal one; prints the build folder.
compilar_bench() {
  local pasta=${ORVA_BUILD_BENCH:-$RAIZ/build-bench}
  cmake -S "$RAIZ" -B "$pasta" -DCMAKE_BUILD_TYPE=Release -DORVA_BENCH=ON -DORVA_TESTES=OFF >/dev/null
  cmake --build "$pasta" -j"$(nproc)" --target "$@" >/dev/null
  echo "$pasta"
}
