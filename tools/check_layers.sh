#!/usr/bin/env bash
# Fails on an include that reaches up a layer. From the bottom: the leaf headers
# (frontend/output.h, frontend/platform.h, frontend/version.h), which every layer may use;
# book/, on its own; hashing/ (with the board's types of rules/position.h); rules/;
# search/; frontend/; analysis/, which only the program entry (frontend/main.cpp) calls.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

leaf='^(frontend/output\.h|frontend/platform\.h|frontend/version\.h)$'
allowed() {   # folder of the including file, included path
    local from=$1 to=$2
    [[ $to =~ $leaf ]] && return 0
    case $from in
    book) [[ $to == book/* ]] ;;
    hashing) [[ $to == hashing/* || $to == rules/position.h ]] ;;
    rules) [[ $to == rules/* || $to == hashing/* ]] ;;
    search) [[ $to == search/* || $to == rules/* || $to == hashing/* ]] ;;
    frontend) [[ $to != analysis/* ]] ;;
    *) return 0 ;;
    esac
}

bad=0
for folder in book hashing rules search frontend; do
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -e "$file" ] || continue
        [ "$file" = frontend/main.cpp ] && continue
        while IFS= read -r line; do
            to=${line#*\"}
            to=${to%%\"*}
            if ! allowed "$folder" "$to"; then
                echo "$file includes $to: a lower layer must not reach up"
                bad=1
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true)
    done
done
[ $bad -eq 0 ] && echo "includes keep the layers"
exit $bad
