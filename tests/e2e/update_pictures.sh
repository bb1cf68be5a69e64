#!/usr/bin/env bash
# Copies the README's pictures from the screenshots of the end-to-end runs into docs/, in 256 colours
# to keep them small: e2e_real_window's in the output folder itself, e2e_browser_fill's in its browser-fill
# folder.   Usage: bash tests/e2e/update_pictures.sh [E2E_OUTPUT_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
shots="${1:-$root/build/e2e-output}"
declare -A pictures=([login]=login [main]=main-web-records [editor]=add-web-2 [editor-code]=add-web-1
    [filebrowser]=restore-file [browser-allow]=browser-fill/browser-allow)
for picture in "${!pictures[@]}"; do
    shot="${pictures[$picture]}"
    folder="$shots"
    if [[ "$shot" == */* ]]; then
        folder="$shots/${shot%/*}"
    fi
    found=("$folder"/[0-9][0-9]-"${shot##*/}".png)
    if [ ! -f "${found[0]}" ]; then
        echo "update_pictures: no screenshot '${shot##*/}' in $folder; run the end-to-end tests first" >&2
        exit 1
    fi
    convert "${found[0]}" -strip PNG8:"$root/docs/$picture.png"
    echo "docs/$picture.png <- ${found[0]#"$shots"/}"
done
