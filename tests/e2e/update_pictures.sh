#!/usr/bin/env bash
# Copies the README's pictures from the screenshots of an end-to-end run into docs/, in 256 colours
# to keep them small.   Usage: bash tests/e2e/update_pictures.sh [E2E_OUTPUT_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
shots="${1:-$root/build/e2e-output}"
declare -A pictures=([login]=login [main]=main-web-records [editor]=add-web-2 [editor-code]=add-web-1
    [filebrowser]=restore-file)
for picture in "${!pictures[@]}"; do
    found=("$shots"/[0-9][0-9]-"${pictures[$picture]}".png)
    if [ ! -f "${found[0]}" ]; then
        echo "update_pictures: no screenshot '${pictures[$picture]}' in $shots; run the e2e test first" >&2
        exit 1
    fi
    convert "${found[0]}" -strip PNG8:"$root/docs/$picture.png"
    echo "docs/$picture.png <- $(basename "${found[0]}")"
done
