#!/usr/bin/env bash
# Fetches JUCE's module sources as Debian packages them, into a cache outside the
# source tree, through this machine's own configured Debian mirror. The system's
# apt configuration is never touched: a private sources list and state directory
# are used. Prints the modules directory on its last line.
set -euo pipefail

want_version="9.0.4+ds-1"
# SHA-256 of juce-modules-source-data_9.0.4+ds-1_all.deb
want_sha256="414b839f43f9f8ac5c373c5b626580abebf92d482daa25e5654403e544b07373"
package="juce-modules-source-data"

cache="${OMBRA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrathane}"
mkdir -p "$cache"

modules_ok() {
    local dir=$1
    [ -f "$dir/juce_core/juce_core.h" ] || return 1
    grep -q '^  version:[[:space:]]*9\.0\.' "$dir/juce_core/juce_core.h"
}

for found in "$cache"/juce-*/usr/share/juce/modules; do
    if modules_ok "$found"; then
        echo "$found"
        exit 0
    fi
done

mirror_uri() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822: a stanza that serves Debian's main archive (not security, not third-party)
        uri=$(awk '
            /^[[:space:]]*$/ { if (deb && uri != "" && suites ~ /(^| )[a-z]+( |$)/ && uri !~ /security/) { print uri; exit } deb=0; uri=""; suites="" ; next }
            /^Types:/ { deb = ($0 ~ /(^|[ :])deb( |$)/) }
            /^URIs:/ { uri=$2 }
            /^Suites:/ { $1=""; suites=$0 }
            END { if (deb && uri != "" && uri !~ /security/) print uri }' "$f" | head -n 1)
        if [ -n "$uri" ] && grep -q 'debian-archive-keyring\|Signed-By' "$f"; then
            echo "$uri"
            return 0
        fi
    done
    if [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
        [ -n "$uri" ] && { echo "$uri"; return 0; }
    fi
    return 1
}

uri=$(mirror_uri) || {
    echo "fetch-juce: no Debian mirror found in this machine's apt configuration" >&2
    exit 1
}

state="$cache/apt"
rm -rf "$state"
mkdir -p "$state/lists/partial" "$state/parts" "$state/archives/partial" "$state/download"
# apt drops root for downloads; let its sandbox user write here when it exists
chmod 755 "$state"; chown -R _apt "$state/download" "$state/lists" "$state/archives" 2>/dev/null || true
echo "deb $uri unstable main" >"$state/sources.list"
apt_opts=(
    -o "Dir::Etc::SourceList=$state/sources.list"
    -o "Dir::Etc::SourceParts=$state/parts"
    -o "Dir::State::Lists=$state/lists"
    -o "Dir::Cache::archives=$state/archives"
    -o "Dir::Cache::pkgcache=$state/pkgcache.bin"
    -o "Dir::Cache::srcpkgcache=$state/srcpkgcache.bin"
    -o "APT::Get::List-Cleanup=0"
)
echo "fetch-juce: reading the unstable suite's index from the configured mirror" >&2
apt-get "${apt_opts[@]}" -qq update >&2

version="$want_version"
if ! apt-cache "${apt_opts[@]}" show "$package=$want_version" >/dev/null 2>&1; then
    version=$(apt-cache "${apt_opts[@]}" madison "$package" | awk -F'|' '{ gsub(/ /, "", $2); print $2 }' \
        | grep '^9\.0\.' | sort -V | tail -n 1 || true)
    if [ -z "$version" ]; then
        echo "fetch-juce: the archive carries no JUCE 9.0.x; pass -DJUCE_MODULES_DIR=... instead" >&2
        exit 1
    fi
    echo "" >&2
    echo "fetch-juce: WARNING: $package $want_version is gone from the archive; using $version instead." >&2
    echo "fetch-juce: WARNING: its checksum is not pinned; apt verified it against the signed index." >&2
    echo "" >&2
fi

(cd "$state/download" && apt-get "${apt_opts[@]}" -qq download "$package=$version" >&2)
deb=$(ls "$state/download"/*.deb | head -n 1)
if [ "$version" = "$want_version" ]; then
    got=$(sha256sum "$deb" | cut -d' ' -f1)
    if [ "$got" != "$want_sha256" ]; then
        echo "fetch-juce: checksum mismatch for $deb: $got" >&2
        exit 1
    fi
fi

dest="$cache/juce-$version"
rm -rf "$dest.tmp" "$dest"
dpkg-deb -x "$deb" "$dest.tmp"
mv "$dest.tmp" "$dest"
rm -rf "$state"
modules_ok "$dest/usr/share/juce/modules" || {
    echo "fetch-juce: the unpacked package holds no usable modules directory" >&2
    exit 1
}
echo "$dest/usr/share/juce/modules"
