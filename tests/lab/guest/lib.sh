# Helpers of the guest's scenarios: each step's output goes between marker lines the host
# reads back, so that the host judges every result.

# step <name> <command...>: runs the command, its output and exit status framed for the host.
step() {
  local name=$1
  shift
  echo "@@BEGIN $name"
  "$@" 2>&1
  echo "@@END $name $?"
}

# disk <bytes>: the /dev path of the disk of this size (each device of a scenario has its own).
disk() {
  local d
  for d in /sys/block/*; do
    if [ "$(cat "$d/size")" = "$(($1 / 512))" ]; then
      echo "/dev/${d##*/}"
      return
    fi
  done
  echo "/dev/no-disk-of-$1-bytes"
}

# empty_reader: the /dev path of the first disk without a medium (size 0) that is not a loop
# or RAM disk.
empty_reader() {
  local d
  for d in /sys/block/sd*; do
    if [ "$(cat "$d/size")" = 0 ]; then
      echo "/dev/${d##*/}"
      return
    fi
  done
  echo /dev/no-empty-reader
}

# act <action...>: asks the host's driver to act on the machine (QMP) and waits until it has.
act() {
  echo "@@ACT $*"
  local reply
  read -r reply
}

# partitions <disk>: the kernel's view of the disk's partitions, one line each: the name, its
# start and size in sectors from sysfs, and its size in KiB from /proc/partitions.
partitions() {
  local name=${1#/dev/} p
  for p in /sys/block/$name/$name*; do
    [ -e "$p/start" ] || continue
    echo "${p##*/} $(cat "$p/start") $(cat "$p/size") $(awk -v n="${p##*/}" '$4 == n { print $3 }' /proc/partitions)"
  done
}

# wait_for <file> <text>: waits until the file holds the text (at most 60 s).
wait_for() {
  local tries=0
  while ! grep -q "$2" "$1" 2>/dev/null && [ $tries -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}
