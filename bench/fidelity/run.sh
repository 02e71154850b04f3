#!/usr/bin/env bash
# Fidelity of `tervane text` against Chromium: exact, space-normalized and keyword agreement.
#
#   bench/fidelity/run.sh [--build DIR] [--out DIR] [--keep-texts] [--limit N] [SET...]
#
# SET is one of
#   pages   /tmp/tervane-bench/pages (Debian documentation and generated Chinese pages), made by
#           bench/make_pages.py when missing
#   tests   tests/data/pages/*.html
#   docs    the HTML under /usr/share/doc (also *.html.gz, unpacked), at most 300 pages
#   probes  bench/fidelity/probes: one small page per HTML feature, each a reproducer
# or a folder or file of your own (--limit N: at most N of its pages, taken evenly).
# Default: pages tests docs. For probes both texts of each differing page are printed.
#
# Needs Debian's chromium and playwright-core from npm; both are installed when missing
# (playwright-core into $FID_DIR, default /tmp/fid, outside the repository). Builds a Release
# tervane in build-fid when DIR is not given and it is missing. Results go to OUT/SET/
# (default OUT: $FID_DIR/out): summary.txt, results.json and diffs/ of the 20 worst pages.
# This is a benchmark: it prints figures and is not run by the tests.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
fid="${FID_DIR:-/tmp/fid}"
build="$repo/build-fid"
out="$fid/out"
extra=()
sets=()
while (($#)); do
    case "$1" in
        --build) build="$(cd "$2" && pwd)"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        --keep-texts) extra+=(--keep-texts); shift ;;
        --limit) extra+=(--limit "$2"); shift 2 ;;
        -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) sets+=("$1"); shift ;;
    esac
done
((${#sets[@]})) || sets=(pages tests docs)

if [[ ! -x /usr/bin/chromium ]]; then
    echo "installing Debian's chromium" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y chromium >&2
fi
if [[ ! -f "$fid/node_modules/playwright-core/package.json" ]]; then
    echo "installing playwright-core into $fid" >&2
    mkdir -p "$fid"
    [[ -f "$fid/package.json" ]] || echo '{"private": true}' > "$fid/package.json"
    npm install --prefix "$fid" --no-audit --no-fund playwright-core@1.66.0 >&2
fi
if [[ ! -x "$build/tervane" ]]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTERVANE_BUILD_TESTS=OFF >&2
    cmake --build "$build" --target tervane >&2
fi

# The HTML under /usr/share/doc, copied flat into one folder (gzipped pages unpacked);
# at most 300, taken evenly over the sorted list.
docs_folder() {
    local dir="$fid/docs-pages"
    rm -rf "$dir"
    mkdir -p "$dir"
    mapfile -t found < <(find /usr/share/doc -type f \( -iname '*.html' -o -iname '*.htm' -o -iname '*.xhtml' \
        -o -iname '*.html.gz' -o -iname '*.htm.gz' \) | sort)
    local n=${#found[@]} max=300 i=0 k
    for ((k = 0; k < (n < max ? n : max); ++k)); do
        local src="${found[$((k * n / (n < max ? n : max)))]}"
        local name
        name="$(printf '%04d-%s' "$k" "${src#/usr/share/doc/}" | tr '/' '_')"
        if [[ "$src" == *.gz ]]; then
            gzip -dc "$src" > "$dir/${name%.gz}"
        else
            cp "$src" "$dir/$name"
        fi
        i=$((i + 1))
    done
    echo "$dir"
}

for set in "${sets[@]}"; do
    case "$set" in
        pages)
            [[ -d /tmp/tervane-bench/pages ]] || /usr/bin/python3 "$repo/bench/make_pages.py" /tmp/tervane-bench >&2
            target=(/tmp/tervane-bench/pages) ;;
        tests) target=("$repo"/tests/data/pages/*.html) ;;
        docs) target=("$(docs_folder)") ;;
        probes) target=("$here/probes") ;;
        *) target=("$set") ;;
    esac
    name="$(basename "$set")"
    args=(--tervane "$build/tervane" --modules "$fid" --out "$out/$name" --label "$set" "${extra[@]}")
    [[ "$set" != probes ]] || args+=(--show-texts)
    echo "+ node $here/compare.mjs ${args[*]} ${target[*]}" >&2
    node "$here/compare.mjs" "${args[@]}" "${target[@]}"
    echo
done
