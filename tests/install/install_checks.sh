#!/usr/bin/env bash
# Checks of the program as it is installed: the install tree, the Debian package, the manual page
# and the bash completion. The options are read from the built program's usage text, so that the
# manual page and the completion cannot drift from it.
#
#   install_checks.sh <check> <build dir> <source dir> <program> <project version>
#
# <check> is install_tree, package, manual_page or completion. Exit 0 when it holds, 77 when it
# cannot be made here (ctest reports a skip), 1 otherwise.
set -euo pipefail
export LC_ALL=C

check=$1 build=$2 source=$3 program=$4 version=$5
manual=$source/doc/cardprep.1
completion=$source/doc/cardprep.bash-completion

# The extensions that the usage text may not show, and which both documents must know.
extensions=(-d -size -plan -json)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=1
}

# The paths below the prefix that an installation holds, directories included.
expected_tree() {
  printf '%s\n' bin bin/cardprep share share/bash-completion share/bash-completion/completions \
    share/bash-completion/completions/cardprep share/man share/man/man1 share/man/man1/cardprep.1
}

# install_into <prefix>: cmake --install, quietly.
install_into() {
  cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install failed"
    exit 1
  }
}

# The words of standard input that begin with '-' followed by a letter or '?', one a line, sorted.
option_words() {
  grep -oE '(^|[[:space:],(])-[A-Za-z?][A-Za-z0-9_?-]*' | sed -E 's/^[[:space:],(]//' | sort -u
}

# Every option the usage text names.
usage_options() {
  local usage
  usage=$("$program" 2>&1) || true
  option_words <<<"$usage"
}

all_options() {
  { usage_options; printf '%s\n' "${extensions[@]}"; } | sort -u
}

check_usage_read() {
  local options
  options=$(usage_options)
  # A usage text that could not be read would make the option checks pass on nothing.
  for option in -f -drive -secondary_boot -extra-partition; do
    grep -qxF -- "$option" <<<"$options" || fail "the usage text of $program does not show $option"
  done
}

check_install_tree() {
  install_into "$work/prefix"
  diff -u <(expected_tree) <(cd "$work/prefix" && find . -mindepth 1 | sed 's|^\./||' | sort) ||
    fail "the install tree differs from the expected list"
  cmp -s "$manual" "$work/prefix/share/man/man1/cardprep.1" || fail "installed manual page differs"
  cmp -s "$completion" "$work/prefix/share/bash-completion/completions/cardprep" ||
    fail "installed completion differs"
  local output
  output=$("$work/prefix/bin/cardprep" -v 2>&1) || true
  [[ $output == *" $version."* ]] || fail "installed program's version output: $output"
}

check_package() {
  # The package is made into a folder of its own, as a user would make it from the build.
  (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack -G DEB failed"
    return
  }
  local packages=("$work"/package/*.deb)
  if [[ ${#packages[@]} -ne 1 || ! -f ${packages[0]} ]]; then
    fail "cpack made no single .deb: ${packages[*]}"
    return
  fi
  local deb=${packages[0]}
  [[ $(dpkg-deb -f "$deb" Package) == cardprep ]] || fail "package name: $(dpkg-deb -f "$deb" Package)"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version: $(dpkg-deb -f "$deb" Version)"
  [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "package has no maintainer"
  [[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "package has no description"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *libc6* ]] || fail "package Depends not computed from the shared libraries: '$depends'"

  # The package's contents equal an installation under /usr, directories included.
  install_into "$work/root/usr"
  diff -u <(cd "$work/root" && find . -mindepth 1 | while read -r path; do [[ -d $path ]] && echo "${path%/}/" || echo "$path"; done |
    sort) <(dpkg-deb -c "$deb" | awk '{print $6}' | sort) || fail "package contents differ from the install tree"

  dpkg-deb -x "$deb" "$work/unpacked"
  local output
  output=$("$work/unpacked/usr/bin/cardprep" -v 2>&1) || true
  [[ $output == *" $version."* ]] || fail "packaged program's version output: $output"
}

# The OPTIONS section of the rendered page, as plain text.
rendered_options_section() {
  mandoc -T ascii "$manual" | sed 's/.\x08//g' | sed -n '/^OPTIONS$/,/^EXIT STATUS$/p'
}

# The tags of the rendered OPTIONS: a line after an empty one that begins with an option, up to
# the first two blanks (behind a short tag its description follows on the same line).
option_tags() {
  awk 'previous == "" && /^       -/ { line = substr($0, 8); sub(/  .*/, "", line); print line } { previous = $0 }'
}

check_manual_page() {
  local lint
  lint=$(mandoc -T lint "$manual" 2>&1) || fail "mandoc -T lint failed"
  [[ -z $lint ]] || fail "mandoc -T lint: $lint"

  local rendered
  rendered=$(MANWIDTH=80 man -l "$manual" 2>"$work/man.err" | sed 's/.\x08//g') || fail "man -l failed"
  [[ ! -s $work/man.err ]] || fail "man -l complained: $(cat "$work/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES FILES NOTES DIAGNOSTICS; do
    grep -qx "$section" <<<"$rendered" || fail "man -l shows no section $section"
  done

  grep -qE "^\.TH CARDPREP 1 [^ ]+ \"cardprep $version\"" "$manual" || fail "the .TH line does not carry version $version"

  # Each option has a tag of its own in OPTIONS (an indented line that begins with an option).
  local missing
  missing=$(comm -23 <(all_options) <(rendered_options_section | option_tags | option_words))
  [[ -z $missing ]] || fail "the manual page's OPTIONS do not describe:" $missing
}

# complete_in_order <dir> <word index> <word>...: the completion's replies, one a line, in the
# order offered, for the command line given as words, computed in a fresh bash started in <dir>.
complete_in_order() {
  local dir=$1 cword=$2
  shift 2
  (cd "$dir" && _cardprep_dev_dir=$work/dev bash -c '
    source "$0"
    COMP_CWORD=$1
    shift
    COMP_WORDS=("$@")
    _cardprep
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$cword" "$@")
}

# complete_words <dir> <word index> <word>...: the same replies, sorted.
complete_words() {
  complete_in_order "$@" | sort
}

# expect_completion <description> <expected replies, one a line> <dir> <word index> <word>...
expect_completion() {
  local description=$1 expected=$2
  shift 2
  local actual
  actual=$(complete_words "$@")
  [[ $actual == "$expected" ]] || fail "$description: expected [$(tr '\n' ' ' <<<"$expected")], got [$(tr '\n' ' ' <<<"$actual")]"
}

check_completion() {
  bash -n "$completion" || fail "the completion is not valid bash"

  local missing
  missing=$(comm -23 <(all_options) <(complete_words "$work" 1 cardprep -))
  [[ -z $missing ]] || fail "the completion does not offer:" $missing
  expect_completion "option prefix -ext" $'-extra\n-extra-image\n-extra-partition' "$work" 1 cardprep -ext
  expect_completion "option prefix -sec" "-secondary_boot" "$work" 1 cardprep -sec

  # File names after the options that take a file.
  mkdir -p "$work/files/sub"
  touch "$work/files/firmware.bin" "$work/files/fresh.img" "$work/files/other.txt"
  for option in -f -file -e -extra-image -img -bin -card-values -put-template -card-values-journal; do
    expect_completion "file after $option" "firmware.bin" "$work/files" 2 cardprep "$option" fi
  done
  expect_completion "file after -f behind other options" "fresh.img" "$work/files" 3 cardprep -a -f fr
  expect_completion "nothing after a number option" "" "$work/files" 2 cardprep -x ""

  # Devices after -d: whole disks only, from a /dev of the test's own with real block nodes.
  mkdir -p "$work/dev"
  local node major minor
  while read -r node major minor; do
    if ! mknod "$work/dev/$node" b "$major" "$minor" 2>/dev/null; then
      echo "SKIP: cannot make block device nodes here (mknod needs root)"
      return 77
    fi
  done <<'NODES'
sdb 8 16
sdb1 8 17
sdaa 65 160
sdaa2 65 162
mmcblk0 179 0
mmcblk0p1 179 1
loop0 7 0
loop12 7 12
loop0p1 259 0
NODES
  mknod "$work/dev/loop-control" c 10 237
  touch "$work/dev/card.img"
  local dev=$work/dev
  # A program that cannot list: the whole disks under /dev.
  local unlisting=$work/missing/cardprep
  expect_completion "devices after -d" \
    "$(printf '%s\n' "$dev/card.img" "$dev/loop0" "$dev/loop12" "$dev/mmcblk0" "$dev/sdaa" "$dev/sdb" | sort)" \
    "$work" 2 "$unlisting" -d "$dev/"
  expect_completion "devices after -drive with a prefix" "$dev/mmcblk0" "$work" 2 "$unlisting" -drive "$dev/mm"
  expect_completion "image file after -d" "./fresh.img" "$work/files" 4 "$unlisting" -f firmware.bin -d ./fr

  # A program that lists: its cards first, in its order, never a disk it would refuse; then files.
  local lister=$work/bin/cardprep
  mkdir -p "$work/bin" "$work/listed"
  touch "$work/listed/card.img"
  cat >"$lister" <<'LISTER'
#!/bin/sh
[ "$1" = -list ] || exit 1
echo "/dev/sdc: 14.8 GiB (15931539456 bytes); usb, removable, hot-pluggable; Generic STORAGE DEVICE; firmware partition"
echo "/dev/loop3: 64.0 MiB (67108864 bytes); loop of /tmp/a: b.img; no firmware partition"
echo "/dev/sda: 465.8 GiB (500107862016 bytes); ata; not read; refused: /dev/sda is a fixed disk (ata), not a card: give -allow-fixed to prepare it all the same"
LISTER
  chmod +x "$lister"
  local offered
  offered=$(complete_in_order "$work/listed" 2 "$lister" -d "")
  [[ $offered == $'/dev/sdc\n/dev/loop3\ncard.img' ]] ||
    fail "listed cards after -d: expected [/dev/sdc /dev/loop3 card.img], got [$(tr '\n' ' ' <<<"$offered")]"
  expect_completion "listed cards after -d with a prefix" "/dev/loop3" "$work/listed" 2 "$lister" -d /dev/l
  expect_completion "no refused disk after -d" "" "$work/listed" 2 "$lister" -d /dev/sda
  expect_completion "cards after -cards, behind another card" "/dev/loop3" "$work/listed" 3 \
    "$lister" -cards /dev/sdc /dev/l
  expect_completion "options after the cards" $'-card-values\n-card-values-journal\n-cards' "$work/listed" 3 "$lister" -cards /dev/sdc -car
  expect_completion "slots after -station, behind another slot" "/dev/loop3" "$work/listed" 3 \
    "$lister" -station /dev/sdc /dev/l
  expect_completion "nothing after -count" "" "$work/listed" 2 "$lister" -count 1
  expect_completion "file after -log" "card.img" "$work/listed" 2 "$lister" -log c
  return 0
}

case $check in
  install_tree) check_install_tree ;;
  package) check_package ;;
  manual_page) check_usage_read; check_manual_page ;;
  completion)
    check_usage_read
    status=0
    check_completion || status=$?
    [[ $status -ne 77 ]] || exit 77
    ;;
  *)
    echo "unknown check $check"
    exit 1
    ;;
esac
exit $failures
