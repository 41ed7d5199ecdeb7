#!/usr/bin/env bash
# Renders a set of patch documents with ulmatra-render and either keeps the
# WAVE files as references or compares new renders with them byte for byte.
# Every change to the DSP code must leave these renders identical.
#
# usage: bench/render_check.sh [--make] [--seconds S] RENDER REFDIR [PATCH_OR_FOLDER ...]
#   RENDER   the ulmatra-render binary
#   REFDIR   where the reference renders live (keep it outside the repository)
#   PATCH_OR_FOLDER  extra .plh files or folders of them; always included are
#            bench/patches/*.plh and bench/patches/types/*.plh
#   --make   write the references instead of comparing
#   --seconds length of each render (default 30)
# Exit status: 0 all identical (or references written), 1 a render differs
# or failed, 2 bad arguments.
set -uo pipefail
make=0
seconds=30
while (($#)); do
    case $1 in
        --make) make=1; shift ;;
        --seconds) seconds=${2:?}; shift 2 ;;
        *) break ;;
    esac
done
(($# >= 2)) || { sed -n '5,15p' "$0" >&2; exit 2; }
render=$1
refdir=$2
shift 2
[[ -x $render ]] || { echo "render_check: $render is not an executable" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

patches=("$here"/patches/*.plh "$here"/patches/types/*.plh)
for arg in "$@"; do
    if [[ -d $arg ]]; then
        patches+=("$arg"/*.plh)
    else
        patches+=("$arg")
    fi
done

mkdir -p "$refdir"
work=$(mktemp -d -t render_check.XXXXXX)
trap 'rm -rf "$work"' EXIT

status=0
for patch in "${patches[@]}"; do
    # The folder's name keeps equally named patches of two folders apart.
    name=$(basename "$(dirname "$patch")")-$(basename "$patch" .plh)
    wav=$work/$name.wav
    if ! "$render" "$patch" "$wav" --seconds "$seconds" --seed 1 >"$work/log" 2>&1; then
        echo "FAILED     $name: $(tail -1 "$work/log")"
        status=1
        continue
    fi
    if ((make)); then
        mv "$wav" "$refdir/$name.wav"
        echo "written    $name"
    elif [[ ! -f $refdir/$name.wav ]]; then
        echo "NO REFERENCE $name"
        status=1
    elif cmp -s "$wav" "$refdir/$name.wav"; then
        echo "identical  $name"
    else
        echo "DIFFERS    $name: $(cmp "$wav" "$refdir/$name.wav" | head -1)"
        status=1
    fi
done
exit $status
