#!/usr/bin/env bash
# Fetches the third-party fonts and icons named in a manifest, checks every package
# against its pinned SHA-256 and copies the named files into an output directory.
#   fetch.sh <manifest> <cache dir> <output dir>
# Packages come through the ordinary clients: Debian's through apt-get download, npm's
# through npm pack. A package already in the cache with the right checksum is not fetched again.
set -euo pipefail

manifest=$1
cache=$2
out=$3
mkdir -p "$cache" "$out"

fail() {
    echo "fetch.sh: $*" >&2
    exit 1
}

declare -A kinds versions sums
packages=()
while read -r tag kind name version sum rest; do
    [ "$tag" = package ] || continue
    kinds[$name]=$kind
    versions[$name]=$version
    sums[$name]=$sum
    packages+=("$name")
done <"$manifest"

# One archive file name per package and version, independent of the client's naming.
archive_of() {
    local name=$1
    local stem=${name//@/}
    stem=${stem//\//-}
    case ${kinds[$name]} in
        deb) echo "$cache/$stem-${versions[$name]}.deb" ;;
        npm) echo "$cache/$stem-${versions[$name]}.tgz" ;;
    esac
}

checksum_ok() {
    [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]
}

has_candidate() {
    local policy
    policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
    [[ $policy == *"Candidate: "[!\(]* ]]
}

download() {
    local name=$1 archive=$2 tmp
    tmp=$(mktemp -d "$cache/download.XXXXXX") # the user's own, mode 0700
    # As root, apt downloads as its own sandbox user: hand it the folder rather than opening it
    # to everyone (without that user, apt downloads as root).
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
        chown _apt "$tmp"
    fi
    local log="$tmp/log"
    case ${kinds[$name]} in
        deb)
            if ! has_candidate "$name"; then
                if [ "$(id -u)" -eq 0 ]; then
                    apt-get update -qq >"$log" 2>&1 || true
                fi
                has_candidate "$name" || { rm -rf "$tmp"; fail "apt knows no package $name; run 'apt-get update' first"; }
            fi
            (cd "$tmp" && apt-get download "$name=${versions[$name]}") >"$log" 2>&1 ||
                { cat "$log" >&2; rm -rf "$tmp"; fail "apt-get download $name=${versions[$name]} failed"; }
            mv "$tmp"/*.deb "$archive.part"
            ;;
        npm)
            command -v npm >/dev/null 2>&1 ||
                { rm -rf "$tmp"; fail "npm is needed to fetch $name (install Debian's npm package)"; }
            (cd "$tmp" && npm pack "$name@${versions[$name]}" --silent) >"$log" 2>&1 ||
                { cat "$log" >&2; rm -rf "$tmp"; fail "npm pack $name@${versions[$name]} failed"; }
            mv "$tmp"/*.tgz "$archive.part"
            ;;
    esac
    rm -rf "$tmp"
    mv "$archive.part" "$archive"
}

declare -A unpacked
for name in "${packages[@]}"; do
    archive=$(archive_of "$name")
    if ! checksum_ok "$archive" "${sums[$name]}"; then
        rm -f "$archive"
        echo "fetching $name ${versions[$name]}" >&2
        download "$name" "$archive"
        if ! checksum_ok "$archive" "${sums[$name]}"; then
            got=$(sha256sum "$archive" | cut -d' ' -f1)
            rm -f "$archive"
            fail "checksum mismatch for $name ${versions[$name]}: expected ${sums[$name]}, got $got"
        fi
    fi
    dir="${archive%.*}.d"
    stamp="$dir/.unpacked-${sums[$name]}"
    if [ ! -f "$stamp" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        case ${kinds[$name]} in
            deb) dpkg-deb -x "$archive" "$dir" ;;
            npm) tar -xzf "$archive" -C "$dir" ;;
        esac
        touch "$stamp"
    fi
    unpacked[$name]=$dir
done

count=0
while read -r tag name member target rest; do
    [ "$tag" = file ] || continue
    [ -n "${unpacked[$name]:-}" ] || fail "file $target names an unknown package $name"
    src="${unpacked[$name]}/$member"
    [ -f "$src" ] || fail "$name ${versions[$name]} holds no $member"
    # Unchanged files keep their time stamps, so nothing is rebuilt needlessly.
    cmp -s "$src" "$out/$target" || cp "$src" "$out/$target"
    count=$((count + 1))
done <"$manifest"
echo "$count third-party resource files in $out" >&2
