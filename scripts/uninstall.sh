#!/usr/bin/env bash
# Takes out what `cmake --install build --prefix PREFIX` put into PREFIX, and nothing else:
#
#     bash scripts/uninstall.sh [PREFIX]        (PREFIX defaults to ~/.local)
#
# The install leaves its list of files in PREFIX/lib/lockette/installed-files.txt; exactly those are removed.
# The vault, lockette.ini and the Lockette/ backup folder in that folder are never on the list and stay.
set -euo pipefail

usage="usage: bash scripts/uninstall.sh [PREFIX]   (default: ~/.local)"
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
    echo "$usage"
    exit 0
fi
if [ $# -gt 1 ]; then
    echo "$usage" >&2
    exit 2
fi

prefix="${1:-$HOME/.local}"
prefix="${prefix%/}"
program_dir="$prefix/lib/lockette"
list="$program_dir/installed-files.txt"

if [ ! -f "$list" ]; then
    echo "uninstall: no Lockette install found in $prefix ($list is missing)." >&2
    exit 1
fi

# The browsers' host manifests that name this install's lockette-proxy (written when a browser is turned on)
# go first; another program's manifest that one of them replaced, kept beside it, is put back. Manifests
# naming any other program are left alone.
if [ -d "$program_dir" ] && [ -n "${HOME:-}" ]; then
    proxy="$(cd -- "$program_dir" && pwd -P)/lockette-proxy"
    # The manifest holds the path as a JSON string.
    quoted=${proxy//\\/\\\\}
    quoted=${quoted//\"/\\\"}
    config="${XDG_CONFIG_HOME:-$HOME/.config}"
    case "$config" in
        /*) ;;
        *) config="$HOME/.config" ;;
    esac
    for folder in "$HOME/.mozilla/native-messaging-hosts" "$config/chromium/NativeMessagingHosts" \
        "$config/google-chrome/NativeMessagingHosts" "$config/BraveSoftware/Brave-Browser/NativeMessagingHosts" \
        "$config/vivaldi/NativeMessagingHosts"; do
        manifest="$folder/org.keepassxc.keepassxc_browser.json"
        if [ -f "$manifest" ] && grep -qF -- "\"path\": \"$quoted\"" "$manifest"; then
            if [ -f "$manifest.lockette-saved" ]; then
                mv -f -- "$manifest.lockette-saved" "$manifest"
                echo "Put back: $manifest"
            else
                rm -f -- "$manifest"
                echo "Removed: $manifest"
            fi
        fi
    done
fi

while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    # The list names files inside the prefix only; anything else is not ours to remove.
    case "/$file/" in
        //* | */../*)
            echo "uninstall: skipped '$file': not a path inside $prefix" >&2
            continue
            ;;
    esac
    path="$prefix/$file"
    if [ "$path" = "$list" ]; then
        continue
    fi
    if [ -L "$path" ] || [ -f "$path" ]; then
        rm -f -- "$path"
        echo "Removed: $path"
    fi
done <"$list"
rm -f -- "$list"
echo "Removed: $list"

# The program folder goes too when the programs never ran there; otherwise it holds your data.
rmdir -- "$program_dir" 2>/dev/null || true
if [ -d "$program_dir" ]; then
    echo "uninstall: Lockette is removed. Your data stays in $program_dir:"
    for kept in LOCKETTE.DB3 lockette.ini Lockette; do
        if [ -e "$program_dir/$kept" ]; then
            case "$kept" in
                LOCKETTE.DB3) echo "    $program_dir/$kept    the vault" ;;
                lockette.ini) echo "    $program_dir/$kept    the settings" ;;
                Lockette) echo "    $program_dir/$kept/    the suggested backup folder" ;;
            esac
        fi
    done
    echo "Installing again into $prefix finds it there. Backups you wrote to other folders are where you put them."
else
    echo "uninstall: Lockette is removed; it had kept no vault in $program_dir."
fi
