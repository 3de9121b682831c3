#!/usr/bin/env python3
"""Makes the fuzz targets' seed corpora (tests/fuzz/corpus/<surface>/) from what the program
and the tools of the field write: the first blocks and boot records of cards the built program
prepares, small files compressed by each format's own tool, a map made by bmaptool, the
machine's mount and swap tables. Run once, from the top of the tree, after a build:

    tests/fuzz/make_seeds.py build/cardprep
"""
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
program = os.path.abspath(sys.argv[1])
corpus = os.path.join(here, "corpus")


def put(surface, name, data):
    folder = os.path.join(corpus, surface)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def firmware(path, size=300000):
    data = bytearray(b"\x55" * size)
    data[0:4] = b"DEMO"
    for part in range(6):
        data[36 + 4 * part] = part + 1
    with open(path, "wb") as out:
        out.write(data)


def card_seed(image, options):
    """The card's non-zero blocks among the first ones and at each partition's start."""
    with open(image, "rb") as card:
        data = card.read()
    blocks = len(data) // 512
    wanted = set(range(0, 300))
    mbr = data[:512]
    for slot in range(4):
        entry = mbr[446 + 16 * slot: 462 + 16 * slot]
        start = struct.unpack_from("<I", entry, 8)[0]
        for extra in range(4):
            wanted.add(start + extra)
    seed = bytes([options]) + struct.pack("<I", blocks - 2048)
    for block in sorted(b for b in wanted if b < blocks):
        piece = data[block * 512:(block + 1) * 512]
        if any(piece) and len(set(piece)) > 1:  # firmware filler says nothing to a reader
            seed += struct.pack("<I", block) + piece
    return seed


with tempfile.TemporaryDirectory() as work:
    fw = os.path.join(work, "fw.sb")
    firmware(fw)
    extra = os.path.join(work, "extra.img")
    with open(extra, "wb") as out:
        out.write(os.urandom(200000))
    runs = {
        "full-layout": (["-a", "-f", fw, "-e", extra], "64M", 0x80),
        "redundant": (["-a", "-redundant_boot", "-f", fw], "64M", 0x10),
        "two-fat": (["-a", "-p", "40", "-f", fw], "128M", 0x40),
        "jq1": (["-a", "-JQ1", "-f", fw], "32M", 0x01),
        "loram": (["-a", "-loram", "-f", fw], "160M", 0x04),
        "fat32-small": (["-a", "-f", fw], "67968K", 0x00),
    }
    for name, (options, size, seed_options) in runs.items():
        image = os.path.join(work, name + ".img")
        subprocess.run([program] + options + ["-d", image, "-size", size], check=True,
                       stdout=subprocess.DEVNULL)
        put("card", name, card_seed(image, seed_options))

    text = os.urandom(3000) + b"the extra partition\n" * 200
    plain = os.path.join(work, "data.bin")
    with open(plain, "wb") as out:
        out.write(text)
    put("compressed", "plain", text[:4096])
    for tool, suffix in (("gzip", "gz"), ("xz", "xz"), ("zstd", "zst"), ("bzip2", "bz2")):
        packed = subprocess.run([tool, "-c", plain], check=True, stdout=subprocess.PIPE).stdout
        put("compressed", suffix, packed)

    sparse = os.path.join(work, "sparse.img")
    with open(sparse, "wb") as out:
        out.truncate(1 << 20)
        out.seek(8192)
        out.write(os.urandom(20000))
        out.seek(600000)
        out.write(os.urandom(5000))
    bmap = subprocess.run(["bmaptool", "create", sparse], check=True, stdout=subprocess.PIPE).stdout
    put("block_map", "bmaptool.bmap", bmap)

with open("/proc/self/mountinfo", "rb") as mountinfo, open("/proc/swaps", "rb") as swaps:
    tables = mountinfo.read() + b"\0" + swaps.read()
attributes = [b"8:16\n", b"31116288\n", b"DEVNAME=mmcblk0\nDEVTYPE=disk\n",
              b"\0\x80\0\x0eS3Z9NB0K123456", b"  Generic \n", b"1\n"]
put("kernel_tables", "this-machine", tables + b"\0" + b"\0".join(attributes))
put("kernel_tables", "stacked",
    b"29 1 253:0 / / rw,relatime - ext4 /dev/mapper/vg-root rw\n"
    b"30 29 8:1 / /boot rw - vfat /dev/sda1 rw\n"
    b"31 29 8:33 / /media/my\\040card rw - vfat /dev/sdc1 rw\n"
    b"\0Filename\tType\tSize\tUsed\tPriority\n/dev/sda2 partition\t1000\t0\t-2\n")

for index, words in enumerate([
        ["-f", "fw.bin", "-d", "/dev/sdb", "-a"],
        ["-f", "fw.bin", "-e", "root.ext3.gz", "-cards", "a.img", "b.img", "-size", "64M", "-log", "r.log"],
        ["-i", "-json", "-f", "fw.bin", "-d", "G"],
        ["-raw", "-offset", "0x400", "-skip", "1024", "-f", "u-boot.bin", "-d", "card.img"],
        ["-list", "-json"],
        ["-plan", "-bmap", "x.bmap", "-e", "x.img", "-d", "c.img", "-size", "1G"]]):
    put("command_line", "words-%d" % index, b"\0".join(w.encode() for w in words))

for index, paths in enumerate([
        ["serial.txt", "config/Unit Settings.ini", "ReadMe.TXT", "data/nested/Big.Data.bin"],
        ["a/b", "A/B/c", "x.tar.gz", ".bashrc", "caf\u00e9.txt", "bad*name", "a//b", "../x"]]):
    put("fat_paths", "paths-%d" % index, b"\0".join(p.encode() for p in paths))

for index, strings in enumerate([
        [b"device", b"/dev/sdb", b"vendor", b"Generic "],
        [b"path", "caf\u00e9 \u20ac \U0001f4be".encode(), b"bad", b"card\xff.img"],
        [b"control", b"a\tb\nc\x01\x7f", b"quote", b"\"\\"]]):
    put("json", "strings-%d" % index, b"\0".join(strings))

for index, texts in enumerate([
        [b"serial,host\r\n1001,\"a, b\"\r\n1002,\"say \"\"hi\"\"\"\r\n", b"host={host}\n{{x}}\n",
         b"taken\t1\t2027-01-02T10:00:00Z\t1\t/dev/sdb\tSN\\t1\tV\tP\nresult\t1\tT\tdone\n"],
        [b"\xef\xbb\xbfa\n\"x\ny\"\n", b"{a}{card_serial}{time}", b"# note\n\ntaken\t2\tT\t3\td\t\t\t\n"]]):
    put("card_values", "texts-%d" % index, b"\0".join(texts))
