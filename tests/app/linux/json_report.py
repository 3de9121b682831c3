#!/usr/bin/env python3
"""Reads the JSON reports of cardprep (-json) with Python's own parser and prints them again
as the lines of the text report, so that a test can compare the two; or prints the partition
table of sfdisk --json in the same form as the plan's entries."""
import json
import sys


def hx(value):
    # C's "%#x": no prefix for 0.
    return "0" if value == 0 else hex(value)


def drive_lines(report):
    lines = ["drive = %s" % report["device"],
             "removable = %s" % ("yes" if report["removable"] else "no"),
             "device block size = %d bytes" % report["block_size"],
             "device block count = %s" % hx(report["block_count"]),
             ""]
    firmware = report.get("firmware")
    if firmware is not None:
        lines.append("firmware size = %s bytes (%s blocks)" % (hx(firmware["size"] & 0xFFFFFFFF),
                                                               hx(firmware["blocks"] & 0xFFFFFFFF)))
        lines.append("extra blocks = %d" % firmware["extra_blocks"])
    return lines


def blocks(item):
    return "first block %s, block count %s" % (hx(item["first_block"]), hx(item["block_count"]))


def info_lines(report):
    lines = drive_lines(report)
    partition = report["firmware_partition"]
    lines.append("firmware partition valid = %s" % ("yes" if partition["valid"] else "no"))
    if partition["valid"]:
        lines.append("firmware partition block count = %s" % hx(partition["block_count"]))
    identity = report.get("identity")
    if identity is not None:
        lines.append("device vendor = %s" % identity["vendor"])
        lines.append("device product = %s" % identity["product"])
        if "block_count" in identity:
            lines.append("device capacity = %d bytes (%d blocks of %d bytes)" % (
                identity["block_count"] * identity["block_length"], identity["block_count"],
                identity["block_length"]))
    mounted = ["%s on %s" % (use["device"], use["mount_point"]) for use in report["mounted_partitions"]]
    if mounted:
        lines.append("mounted partitions = %s" % ", ".join(mounted))
    return lines


NO_ROOM = ("\nThe firmware is larger than the space currently allocated for it, or there is not already a "
           "firmware partition. You may run this tool again with the -always-format option to reformat the "
           "entire disk. But, this will erase the FAT partition. Please remember to back up the drive contents "
           "before formatting.")


def plan_lines(report):
    lines = drive_lines(report)
    if report["plan"] is None:
        assert report["no_firmware_room"] is True
        return lines + [NO_ROOM]
    lines.append("plan = %s" % report["plan"])
    for entry in report["entries"]:
        lines.append("partition entry %d = type %s, first block %s, block count %s" % (
            entry["number"], hx(entry["type"]), hx(entry["first_block"]), hx(entry["block_count"])))
    for number, fat in enumerate(report["fat_partitions"], 1):
        lines.append("FAT partition %d = %s, cluster size %d bytes, label %s, %s" % (
            number, fat["type"], fat["cluster_size"], fat["label"], blocks(fat)))
    for number, copy in enumerate(report["firmware_copies"], 1):
        records = ""
        if copy["ldt_block"] is not None:
            records += "LDT block %s, " % hx(copy["ldt_block"])
        if copy["config_block"] is not None:
            records += "config block %s, " % hx(copy["config_block"])
        lines.append("firmware copy %d = %sfirmware %s" % (number, records, blocks(copy)))
    if report["extra"] is not None:
        lines.append("extra image = %s" % blocks(report["extra"]))
    if report["plan"] == "in-place update":
        for write in report["writes"]:
            lines.append("rewrites %s = %s" % (write["what"], blocks(write)))
    return lines


def verify_lines(report):
    lines = drive_lines(report)
    for region in report["regions"]:
        result = region["result"]
        if result == "differs":
            result = "differs at block %s" % hx(region["first_difference"])
        else:
            assert region["first_difference"] is None
        lines.append("%s, %s: %s" % (region["name"], blocks(region), result))
    verdict = report["verdict"]
    assert verdict["regions"] == len(report["regions"])
    assert verdict["differing"] == sum(r["result"] == "differs" for r in report["regions"])
    if verdict["matches"]:
        assert verdict["differing"] == 0
        lines.append("card matches")
    else:
        lines.append("card differs: %d of %d regions" % (verdict["differing"], verdict["regions"]))
    return lines


def plan_entries(report):
    return ["%d %d %d %x" % (e["number"], e["first_block"], e["block_count"], e["type"])
            for e in report["entries"]]


def sfdisk_entries(table):
    lines = []
    for partition in table["partitiontable"].get("partitions", []):
        number = int(partition["node"].rsplit("img", 1)[1])
        lines.append("%d %d %d %s" % (number, partition["start"], partition["size"], partition["type"]))
    return lines


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as stream:
        data = json.load(stream)
    printers = {"info": info_lines, "plan": plan_lines, "verify": verify_lines, "entries": plan_entries, "sfdisk": sfdisk_entries}
    for line in printers[mode](data):
        print(line)


main()
