#!/usr/bin/env bash
# What "cmake --install" (and so "cpack -G DEB") puts on a machine: the program, which starts,
# its menu entry and its icon.
#   instalacao.sh BUILD
set -euo pipefail
build=$1
destino=$(mktemp -d)
trap 'rm -rf "$destino"' EXIT
cmake --install "$build" --prefix "$destino" >/dev/null
for arquivo in bin/orvasuporte share/applications/orvasuporte.desktop \
  share/icons/hicolor/256x256/apps/orvasuporte.png; do
  [ -s "$destino/$arquivo" ] || { echo "falta $arquivo" >&2; exit 1; }
done
grep -qx 'Exec=orvasuporte' "$destino/share/applications/orvasuporte.desktop"
grep -qx 'Icon=orvasuporte' "$destino/share/applications/orvasuporte.desktop"
versao=$("$destino/bin/orvasuporte" --version)
[ "$versao" = "orvasuporte $2" ] || { echo "versão inesperada: $versao" >&2; exit 1; }
echo "instalação completa: $versao"
