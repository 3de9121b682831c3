#!/bin/sh
# The decompression and XML libraries of the Windows build (liblzma, libzstd, libbz2, expat),
# built statically with the mingw-w64 C compiler from Debian's own source packages, which Debian
# ships no mingw build of. Called by the Windows configure (CMakeLists.txt); prints the prefix
# the libraries are in as its last line.
#
#   scripts/windows-libs.sh <cache folder> <C compiler> [jobs]
#
# The sources come through a private apt configuration in the cache folder (the machine's
# sources with deb-src added, its own lists and archives), without root and without changing
# /etc. Whatever versions the mirror has are built, none pinned; the prefix is a folder of the
# cache named by those versions and the compiler, so that a build tree made anew with the cache
# present builds nothing. The prefix holds versions.txt (the source packages built) and each
# library's copyright file under share/licenses/. Where the sources cannot be fetched the script
# ends with one line saying so and exit status 1; build output goes to logs in the cache.
set -eu

[ $# -ge 2 ] || { echo "usage: windows-libs.sh <cache folder> <C compiler> [jobs]" >&2; exit 2; }
mkdir -p "$1"
cache=$(cd "$1" && pwd)
cc=$2
jobs=${3:-2}
packages="xz-utils libzstd bzip2 expat"
tool_prefix=${cc%-gcc*}  # x86_64-w64-mingw32-gcc-posix -> x86_64-w64-mingw32

fail() {
  echo "windows-libs: $*" >&2
  exit 1
}

command -v "$cc" >/dev/null 2>&1 || fail "the C compiler $cc is not installed"
command -v dpkg-source >/dev/null 2>&1 || fail "dpkg-source is missing (Debian package dpkg-dev): it unpacks the sources"

# One configure at a time works in the cache.
exec 9>"$cache/lock"
flock 9

# The private apt configuration: every deb source of the machine also as deb-src.
apt_dir=$cache/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
rm -f "$apt_dir/sources.list.d/"*
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
done
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  copy=$apt_dir/sources.list.d/$(basename "$list" .list)-one-line.list
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >"$copy"
  cat "$list" >>"$copy"
done
cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$apt_dir/sources.list.d";
Dir::State::lists "$apt_dir/lists";
Dir::Cache "$apt_dir";
Dir::Cache::archives "$apt_dir/archives";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
Debug::NoLocking "true";
APT::Sandbox::User "$(id -un)";
EOF
export APT_CONFIG="$apt_dir/apt.conf"

fetch_log=$cache/fetch.log
if ! apt-get update >"$fetch_log" 2>&1 ||
  ! uris=$(apt-get source --print-uris -qq $packages 2>>"$fetch_log"); then
  fail "cannot fetch the sources of $packages for the Windows build:" \
    "$(grep '^E:' "$fetch_log" | tail -n 1 | sed 's/^E: *//') (see $fetch_log)"
fi
# The versions the mirror has now, from the names of the source packages' .dsc files.
versions=$(printf '%s\n' "$uris" | sed -n "s/^'[^']*' \([^ ]*\)\.dsc .*/\1/p" | sed 's/_/ /' | sort)
[ "$(printf '%s\n' "$versions" | wc -l)" -eq 4 ] || fail "cannot find the versions of $packages on the machine's apt sources"
compiler=$("$cc" --version | head -n 1)
# The prefix's name: the versions, the compiler and this script (how they are built).
key=$(printf '%s\n%s\n%s\n' "$versions" "$compiler" "$(sha256sum <"$0")" | sha256sum | cut -c 1-16)
prefix=$cache/$key

if [ -f "$prefix/versions.txt" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$work/logs" "$prefix/include" "$prefix/lib" "$prefix/share/licenses"
(cd "$work/src" && apt-get source -qq $packages >"$work/logs/source.log" 2>&1) ||
  fail "cannot fetch the sources of $packages (see $work/logs/source.log)"

# built <package> <log> <command...>: runs a step of a library's build, its output in the log.
built() {
  package=$1
  log=$work/logs/$2.log
  shift 2
  "$@" >>"$log" 2>&1 || fail "building $package for Windows failed (see $log)"
}
source_of() { find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }

# liblzma: its CMake build, the library alone.
xz=$(source_of xz-utils)
built xz-utils xz cmake -S "$xz" -B "$work/xz" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_RC_COMPILER="$tool_prefix-windres" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=OFF
built xz-utils xz cmake --build "$work/xz" -j "$jobs" --target liblzma
cp "$work/xz/liblzma.a" "$prefix/lib/"
cp -R "$xz/src/liblzma/api/lzma.h" "$xz/src/liblzma/api/lzma" "$prefix/include/"

# libzstd: its Makefile, the decoder alone (with the legacy formats, as Debian's build).
zstd=$(source_of libzstd)
built libzstd zstd make -C "$zstd/lib" -j "$jobs" libzstd.a CC="$cc" AR="$tool_prefix-ar" \
  ZSTD_LIB_COMPRESSION=0
cp "$zstd/lib/libzstd.a" "$prefix/lib/"
cp "$zstd/lib/zstd.h" "$zstd/lib/zstd_errors.h" "$prefix/include/"

# libbz2: its Makefile's static library.
bzip2=$(source_of bzip2)
built bzip2 bzip2 make -C "$bzip2" -j "$jobs" libbz2.a CC="$cc" AR="$tool_prefix-ar" \
  RANLIB="$tool_prefix-ranlib"
cp "$bzip2/libbz2.a" "$prefix/lib/"
cp "$bzip2/bzlib.h" "$prefix/include/"

# expat: its CMake build. Debian's patches test `XML_DTD == 1`, while the CMake header template
# leaves XML_DTD defined empty; Debian's own build gives it the value 1.
expat=$(source_of expat)
sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$expat/expat/expat_config.h.cmake"
built expat expat cmake -S "$expat/expat" -B "$work/expat" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_RC_COMPILER="$tool_prefix-windres" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$work/expat-install" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
  -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
built expat expat cmake --build "$work/expat" -j "$jobs" --target install
cp "$work/expat-install/lib/"libexpat*.a "$prefix/lib/"
cp "$work/expat-install/include/"expat*.h "$prefix/include/"

# The licences, as the source packages state them.
for package in $packages; do
  mkdir -p "$prefix/share/licenses/$package"
  cp "$(source_of "$package")/debian/copyright" "$prefix/share/licenses/$package/copyright"
done

printf '%s\n' "$versions" >"$work/versions.txt"
printf 'compiler %s\n' "$compiler" >>"$work/versions.txt"
mv "$work/versions.txt" "$prefix/versions.txt"  # last: a prefix without it is not whole
rm -rf "$work"
echo "$prefix"
