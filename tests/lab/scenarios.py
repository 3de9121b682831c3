"""The lab's scenarios: the devices of each machine, and what is checked of the guest's results
and, after power-off, of the image files behind the devices."""

import hashlib
import json
import os
import shutil
import subprocess

from machine import Device, Machine

MiB = 1 << 20
WRITE_PROTECTED = "the card is write-protected (read-only): nothing was written"


class Context:
    def __init__(self, qemu, kernel, initramfs, program, inputs):
        self.qemu = qemu
        self.kernel = kernel
        self.initramfs = initramfs
        self.program = program
        self.inputs = inputs


class Check:
    """Collects what differed."""

    def __init__(self, steps, folder, context):
        self.steps = steps
        self.folder = folder
        self.context = context
        self.faults = []

    def fail(self, text):
        self.faults.append(text)

    def step(self, name):
        if name not in self.steps:
            self.fail(f"step {name}: did not run")
            return None, []
        return self.steps[name]

    def status(self, name, expected):
        status, lines = self.step(name)
        if status is not None and status != expected:
            self.fail(f"step {name}: exit status {status}, not {expected}: " + " | ".join(lines[-4:]))
        return lines

    def refused(self, name, text, alone=True):
        """The step ended with exit status 1 and a last line holding the text; alone: the only
        line (a refusal before the card is described)."""
        lines = [line for line in self.status(name, 1) if line.strip()]
        if not lines or text not in lines[-1]:
            self.fail(f"step {name}: the run does not end with a line holding {text!r}: " + " | ".join(lines[-4:]))
        elif alone and len(lines) != 1:
            self.fail(f"step {name}: the refusal is not the run's one line: " + " | ".join(lines[:4]))
        return lines

    def refused_empty(self, name):
        """A run on a reader without a card: exit status 1 and one line saying so."""
        lines = [line for line in self.status(name, 1) if line.strip()]
        if len(lines) != 1 or not ("no card" in lines[0] or "No medium" in lines[0]):
            self.fail(f"step {name}: not one line saying the reader holds no card: " + " | ".join(lines[-4:]))

    def json(self, name):
        lines = self.status(name, 0)
        try:
            return json.loads("\n".join(lines))
        except ValueError:
            self.fail(f"step {name}: not one JSON object: " + " | ".join(lines[:3]))
            return {"devices": []}

    def image(self, device):
        return os.path.join(self.folder, f"{device}.img")

    def reference(self, size, runs):
        """An image file of this size given the same runs by the program on the host."""
        path = os.path.join(self.folder, f"reference-{size}-{len(runs)}.img")
        with open(path, "wb") as f:
            f.truncate(size)
        for run in runs:
            arguments = [self.context.inputs.get(word, word) for word in run]
            subprocess.run([self.context.program, *arguments, "-d", path], check=True, capture_output=True)
        return path

    def same_as(self, device, reference, what):
        if not files_equal(self.image(device), reference):
            self.fail(f"{device}: the card differs from {what} made on an image file")

    def unchanged(self, device):
        with open(self.image(device), "rb") as f:
            while block := f.read(MiB):
                if block.count(0) != len(block):
                    self.fail(f"{device}: a refused fixed disk was written")
                    return

    def layout(self, device, guest_step):
        """The card holds the full layout: the table as sfdisk reads it equals the guest's
        kernel's view, the FAT volume is clean, the extra image is in the third partition."""
        image = self.image(device)
        dump = subprocess.run(["sfdisk", "--json", image], capture_output=True, text=True)
        if dump.returncode != 0:
            self.fail(f"{device}: sfdisk reads no partition table: {dump.stderr.strip()}")
            return
        table = json.loads(dump.stdout)["partitiontable"]["partitions"]
        types = [p["type"] for p in table]
        if types != ["b", "53", "10"]:
            self.fail(f"{device}: partition types {types}, not b, 53, 10")
            return
        _, lines = self.step(guest_step)
        kernel = [line.split() for line in lines]
        expected = [[str(p["start"]), str(p["size"]), str(p["size"] // 2)] for p in table]
        if [k[1:] for k in kernel] != expected:
            self.fail(f"{device}: the guest's kernel sees partitions {kernel}, sfdisk {expected}")
        fat = os.path.join(self.folder, f"{device}-fat.img")
        copy_range(image, fat, table[0]["start"] * 512, table[0]["size"] * 512)
        fsck = subprocess.run(["fsck.fat", "-n", fat], capture_output=True, text=True)
        # The boot ROM's volume label sits in the root folder only, and the free count is left
        # for the system to make: fsck.fat names both; anything else is a fault.
        unexpected = [line for line in (fsck.stdout + fsck.stderr).splitlines()
                      if line and not line.startswith(("fsck.fat ", "Volume label 'WinCE_1' stored in root",
                                                       "  Auto-removing label.", "Leaving filesystem unchanged.",
                                                       "Free cluster summary uninitialized", fat + ": "))]
        if fsck.returncode > 1 or unexpected:
            self.fail(f"{device}: fsck.fat -n: " + " | ".join(unexpected or [fsck.stdout.strip()]))
        mdir = subprocess.run(["mdir", "-i", f"{image}@@{table[0]['start'] * 512}", "::"], capture_output=True,
                              text=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        if mdir.returncode != 0:
            self.fail(f"{device}: mdir cannot read the FAT volume: {mdir.stderr.strip()}")
        os.unlink(fat)
        extra = self.context.inputs["extra.img"]
        with open(image, "rb") as card, open(extra, "rb") as f:
            wanted = f.read()
            card.seek(table[2]["start"] * 512)
            if card.read(len(wanted)) != wanted:
                self.fail(f"{device}: the third partition does not hold the extra image")


def files_equal(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        while True:
            x, y = f.read(MiB), g.read(MiB)
            if x != y:
                return False
            if not x:
                return True


def copy_range(source, target, offset, length):
    with open(source, "rb") as f, open(target, "wb") as g:
        f.seek(offset)
        g.write(f.read(length))


def entry(listing, path):
    for device in listing.get("devices", []):
        if device.get("path") == path:
            return device
    return None


class Scenario:
    name = ""
    timeout = 240

    def devices(self):
        raise NotImplementedError

    def prepare(self, check):
        """Fills image files before the boot."""

    def judge(self, check):
        raise NotImplementedError

    def run(self, context, folder):
        m = Machine(context.qemu, context.kernel, context.initramfs, folder, self.name, self.devices(),
                    prepare=lambda: self.prepare(Check({}, folder, context)))
        steps = m.run(self.timeout)
        check = Check(steps, folder, context)
        self.judge(check)
        return check.faults, m.seconds


def every_kind():
    return [Device("usb", "u1", 64 * MiB, serial="CARD0001"), Device("uas", "u2", 72 * MiB, serial="UAS00002"),
            Device("stick", "u3", 80 * MiB, serial="STICK003"), Device("sd", "sd", 128 * MiB),
            Device("piix", "ide", 40 * MiB, serial="IDE00001"), Device("ahci", "sata", 48 * MiB, serial="SATA0001"),
            Device("virtio", "vd", 56 * MiB, serial="VIRTIO01"), Device("vscsi", "vs", 88 * MiB, serial="VSCSI001"),
            Device("reader", "rd", 0, serial="READER01")]


class ListScenario(Scenario):
    name = "list"

    def devices(self):
        return every_kind()

    def judge(self, check):
        listing = check.json("json")
        text = check.status("list", 0)
        by_size = {d["bytes"]: d for d in listing.get("devices", [])}
        # What the kernel's drivers tell of each kind; None where the device gives nothing.
        fields = ("transport", "removable", "hotplug", "memory_card", "vendor", "model", "serial")
        expected = {
            64 * MiB: ("usb", True, True, False, "QEMU", "QEMU HARDDISK", "CARD0001"),
            72 * MiB: ("usb", True, True, False, "QEMU", "QEMU HARDDISK", "UAS00002"),
            80 * MiB: ("usb", False, True, False, "QEMU", "QEMU HARDDISK", "STICK003"),
            128 * MiB: ("mmc", False, False, True, None, "QEMU!", "0xdeadbeef"),
            40 * MiB: ("ata", False, False, False, "ATA", "QEMU HARDDISK", "IDE00001"),
            48 * MiB: ("ata", False, False, False, "ATA", "QEMU HARDDISK", "SATA0001"),
            56 * MiB: ("virtio", False, False, False, None, None, "VIRTIO01"),
            88 * MiB: ("virtio", False, False, False, "QEMU", "QEMU HARDDISK", "VSCSI001"),
        }
        fixed = (40 * MiB, 48 * MiB, 56 * MiB, 88 * MiB)
        for size, values in expected.items():
            device = by_size.get(size)
            if device is None:
                check.fail(f"-list -json: no disk of {size // MiB} MiB")
                continue
            label = f"-list -json: the {size // MiB} MiB disk {device.get('path')}"
            for field, value in zip(fields, values):
                if device.get(field) != value:
                    check.fail(f"{label}: {field} {device.get(field)!r}, not {value!r}")
            refusal = device.get("refusal") or ""
            if (size in fixed) != ("-allow-fixed" in refusal):
                check.fail(f"{label}: refusal {refusal!r}")
            line = next((line for line in text if line.startswith(device.get("path", "?") + ":")), None)
            if line is None or f"({size} bytes)" not in line or (size in fixed) != ("refused:" in line):
                check.fail(f"-list: the line of {device.get('path')} is {line!r}")
        sd = by_size.get(128 * MiB)
        if sd and not sd.get("path", "").startswith("/dev/mmcblk"):
            check.fail(f"-list -json: the SD card is {sd.get('path')}")
        empty = [d for d in listing.get("devices", []) if d.get("medium") is False]
        if len(empty) != 1 or empty[0].get("serial") != "READER01" or empty[0].get("bytes") != 0:
            check.fail(f"-list -json: disks without a medium {empty}, not the one empty reader")
        elif not any(line.startswith(empty[0]["path"] + ": no card;") for line in text):
            check.fail(f"-list: the empty reader {empty[0]['path']} is not listed as 'no card'")
        # -i asks a USB reader itself: INQUIRY's vendor and product, READ CAPACITY's size.
        for name, size in (("info-usb", 64 * MiB), ("info-uas", 72 * MiB)):
            lines = check.status(name, 0)
            for wanted in ("device vendor = QEMU", "device product = QEMU HARDDISK",
                           f"device capacity = {size} bytes ({size // 512:#x} blocks of 512 bytes)"):
                if wanted not in lines:
                    check.fail(f"step {name}: no line {wanted!r}: " + " | ".join(lines[-4:]))
        check.status("info-sd", 0)
        if "scsi-generic-io" in check.steps:
            lines = check.status("scsi-generic-io", 0)
            if not any("[       OK ] ScsiGenericIo.RealDeviceAnswersInquiryAndReadCapacity" in line for line in lines):
                check.fail("the SCSI pass-through test did not pass on a real device: " + " | ".join(lines[-6:]))
        for kind, device in (("piix", "ide"), ("ahci", "sata"), ("virtio", "vd"), ("vscsi", "vs")):
            check.refused(f"refused-{kind}", "is a fixed disk")
            check.unchanged(device)
        drivers = dict(line.split() for line in check.status("drivers", 0) if len(line.split()) == 2)
        for size, driver in ((64 * MiB, "usb-storage"), (72 * MiB, "uas"), (80 * MiB, "usb-storage")):
            if drivers.get(str(size)) != driver:
                check.fail(f"the {size // MiB} MiB USB disk is held by {drivers.get(str(size))}, not {driver}")


FIXED = ("ide", "sata", "vd", "vs")


class LayoutScenario(Scenario):
    name = "layout"

    def devices(self):
        return [d for d in every_kind() if d.kind not in ("stick", "reader")]

    def judge(self, check):
        full = [["-a", "-f", "fw.sb", "-e", "extra.img"]]
        update = full + [["-f", "fw2.sb"]]
        for kind, device, size in (("usb", "u1", 64 * MiB), ("uas", "u2", 72 * MiB), ("sd", "sd", 128 * MiB)):
            check.status(f"layout-{kind}", 0)
            check.status(f"update-{kind}", 0)
            check.layout(device, f"partitions-after-update-{kind}")
            _, before = check.step(f"partitions-{kind}")
            _, after = check.step(f"partitions-after-update-{kind}")
            if before != after:
                check.fail(f"{device}: the update moved the partitions: {before} then {after}")
            check.same_as(device, check.reference(size, update), "a full layout and an update")
        for kind, device, size in (("piix", "ide", 40 * MiB), ("ahci", "sata", 48 * MiB), ("virtio", "vd", 56 * MiB),
                                   ("vscsi", "vs", 88 * MiB)):
            check.status(f"allow-fixed-{kind}", 0)
            check.layout(device, f"partitions-{kind}")
            check.same_as(device, check.reference(size, full), "a full layout")


class ReadOnlyScenario(Scenario):
    name = "readonly"

    def devices(self):
        return [Device("usb", "wp", 64 * MiB, serial="LOCKED01", readonly=True)]

    def prepare(self, check):
        shutil.copyfile(check.reference(64 * MiB, [["-a", "-f", "fw.sb", "-e", "extra.img"]]), check.image("wp"))
        shutil.copyfile(check.image("wp"), os.path.join(check.folder, "before.img"))

    def judge(self, check):
        lines = check.status("ro", 0)
        if lines != ["1"]:
            check.fail(f"the guest's kernel does not see the card read-only: ro {lines}")
        for name in ("layout", "update", "raw", "plan"):
            check.refused(name, WRITE_PROTECTED, alone=False)
        if not files_equal(check.image("wp"), os.path.join(check.folder, "before.img")):
            check.fail("wp: the write-protected card was changed")


class ReaderScenario(Scenario):
    name = "reader"

    def devices(self):
        return [Device("reader", "rd", 0, serial="READER01")]

    def prepare(self, check):
        with open(os.path.join(check.folder, "card.img"), "wb") as f:
            f.truncate(64 * MiB)
        # The second card put in holds a layout already.
        shutil.copyfile(check.reference(96 * MiB, [["-a", "-f", "fw.sb", "-e", "extra.img"]]),
                        os.path.join(check.folder, "second.img"))

    def judge(self, check):
        _, lines = check.step("reader")
        reader = lines[0] if lines else "?"

        def listed(name, medium, size):
            device = entry(check.json(name), reader)
            if device is None:
                check.fail(f"step {name}: the reader {reader} is not listed")
            elif device.get("medium") != medium or (size and device.get("bytes") != size):
                check.fail(f"step {name}: the reader is listed with medium {device.get('medium')} and "
                           f"{device.get('bytes')} bytes, not {medium} and {size}")
            elif not medium and device.get("partitions"):
                check.fail(f"step {name}: the empty reader is listed with partitions {device.get('partitions')}")

        listed("list-empty", False, 0)
        check.refused_empty("layout-empty")
        check.refused_empty("info-empty")
        listed("list-inserted", True, 64 * MiB)
        check.status("layout-inserted", 0)
        listed("list-ejected", False, 0)
        check.refused_empty("layout-ejected")
        listed("list-second", True, 96 * MiB)
        second = entry(check.json("list-second"), reader) or {}
        if second.get("firmware_partition") is not True or len(second.get("partitions") or []) != 3:
            check.fail(f"step list-second: the prepared card is listed with firmware partition "
                       f"{second.get('firmware_partition')} and partitions {second.get('partitions')}")
        if "firmware partition valid = yes" not in check.status("info-second", 0):
            check.fail("step info-second: -i does not find the second card's firmware partition")
        card = os.path.join(check.folder, "card.img")
        if not files_equal(card, check.reference(64 * MiB, [["-a", "-f", "fw.sb", "-e", "extra.img"]])):
            check.fail("the card put in the reader differs from a full layout made on an image file")


class StationScenario(Scenario):
    """-station on a USB reader whose medium the host changes twice over QMP, an SD slot whose
    card the host changes, and a fixed disk, which is refused while the station goes on; a USB
    card that is no slot."""
    name = "station"

    def devices(self):
        return [Device("reader", "rd", 0, serial="READER02"), Device("piix", "fx", 32 * MiB),
                Device("usb", "other", 48 * MiB, serial="OTHER001"), Device("sd", "sd", 128 * MiB)]

    def prepare(self, check):
        for name, size in (("card.img", 64 * MiB), ("second.img", 96 * MiB), ("sd2.img", 256 * MiB)):
            with open(os.path.join(check.folder, name), "wb") as f:
                f.truncate(size)

    def judge(self, check):
        _, lines = check.step("reader")
        reader, fixed = lines[0].split() if lines and len(lines[0].split()) == 2 else ("?", "?")
        lines = check.status("station", 1)  # the fixed disk's card is not done
        if not lines or lines[-1] != "5 cards: 4 done, 1 failed":
            check.fail("step station: does not end with the summary of five cards, four done: "
                       + " | ".join(lines[-3:]))
        taken = [line for line in lines if line.startswith(f"{reader}: card in: ")]
        if len(taken) != 2:
            check.fail(f"step station: {len(taken)} cards taken from the reader, not 2: " + " | ".join(taken))
        for slot in (reader, "/dev/mmcblk0"):
            if f"{slot}: card out" not in lines:
                check.fail(f"step station: the card ejected from {slot} is not told out")
        sd_taken = [line for line in lines if line.startswith("/dev/mmcblk0: card in: ")]
        if len(sd_taken) != 2:
            check.fail(f"step station: {len(sd_taken)} cards taken from the SD slot, not 2")
        refused = [line for line in lines if line.startswith(f"{fixed}: failed: ")]
        if len(refused) != 1 or "fixed disk" not in refused[0]:
            check.fail(f"step station: the fixed disk {fixed} is not refused once with its line: "
                       + " | ".join(line for line in lines if line.startswith(fixed))[:400])
        records = []
        for line in check.step("station-log")[1]:
            try:
                records.append(json.loads(line))
            except ValueError:
                check.fail(f"-log: a line that is not JSON: {line[:80]}")
        done = sorted((r.get("device"), r.get("bytes")) for r in records if r.get("result") == "done")
        if done != sorted([(reader, 64 * MiB), (reader, 96 * MiB), ("/dev/mmcblk0", 128 * MiB),
                           ("/dev/mmcblk0", 256 * MiB)]):
            check.fail(f"-log: the records of cards done are {done}")
        if [r.get("device") for r in records if r.get("result") == "failed"] != [fixed]:
            check.fail(f"-log: the failed records are not the fixed disk's one: {records}")
        full = [["-a", "-f", "fw.sb", "-e", "extra.img"]]
        for name, size in (("card.img", 64 * MiB), ("second.img", 96 * MiB), ("sd.img", 128 * MiB),
                           ("sd2.img", 256 * MiB)):
            if not files_equal(os.path.join(check.folder, name), check.reference(size, full)):
                check.fail(f"{name}: the card the station prepared differs from a full layout made on an image file")
        check.unchanged("fx")
        check.unchanged("other")


class SystemScenario(Scenario):
    name = "system"

    def devices(self):
        return [Device("usb", "u1", 64 * MiB, serial="SWAP0001"), Device("sd", "sd", 128 * MiB)]

    def prepare(self, check):
        shutil.copyfile(check.reference(128 * MiB, [["-a", "-f", "fw.sb"]]), check.image("sd"))
        shutil.copyfile(check.image("sd"), os.path.join(check.folder, "before.img"))

    def judge(self, check):
        check.status("mount", 0)
        _, swaps = check.step("swaps")
        if len(swaps) < 2:
            check.fail(f"the guest has no active swap area: {swaps}")
        check.refused("boot-sd", "/boot")
        check.refused("swap-usb", "swap")
        listing = check.json("list")
        for device in listing.get("devices", []):
            if device.get("bytes") in (64 * MiB, 128 * MiB) and not device.get("system"):
                check.fail(f"-list -json: {device.get('path')} is not the system's")
        if not files_equal(check.image("sd"), os.path.join(check.folder, "before.img")):
            check.fail("sd: the card holding /boot was changed")


class CardsScenario(Scenario):
    name = "cards"

    def devices(self):
        return [Device("usb", "u1", 64 * MiB, serial="CARDA001"), Device("usb", "u2", 72 * MiB, serial="CARDB002"),
                Device("sd", "sd", 128 * MiB)]

    def judge(self, check):
        check.status("cards", 0)
        _, names = check.step("names")
        paths = (names[0].split() if names else []) + ["/dev/mmcblk0"]
        records = []
        for line in check.step("log")[1]:
            try:
                records.append(json.loads(line))
            except ValueError:
                check.fail(f"-log: a line that is not JSON: {line[:80]}")
        if sorted(r.get("device") for r in records) != sorted(paths):
            check.fail(f"-log: records of {[r.get('device') for r in records]}, not of {paths}")
        by_path = {r.get("device"): r for r in records}
        with open(check.context.inputs["fw.sb"], "rb") as f:
            firmware_sum = hashlib.sha256(f.read()).hexdigest()
        full = [["-a", "-f", "fw.sb", "-e", "extra.img"]]
        for path, device, size, identity in zip(paths, ("u1", "u2", "sd"), (64 * MiB, 72 * MiB, 128 * MiB),
                                               ({"vendor": "QEMU", "product": "QEMU HARDDISK", "serial": "CARDA001"},
                                                {"vendor": "QEMU", "product": "QEMU HARDDISK", "serial": "CARDB002"},
                                                {"serial": "0xdeadbeef"})):
            record = by_path.get(path, {})
            label = f"-log: the record of {path}"
            got = record.get("identity") or {}
            if any(got.get(key) != value for key, value in identity.items()):
                check.fail(f"{label}: identity {got}, not {identity}")
            if record.get("result") != "done" or record.get("bytes") != size:
                check.fail(f"{label}: result {record.get('result')} on {record.get('bytes')} bytes")
            if record.get("inputs", {}).get("firmware", {}).get("sha256") != firmware_sum:
                check.fail(f"{label}: the firmware's SHA-256 is not the input's")
            check.same_as(device, check.reference(size, full), "a full layout")
            dump = json.loads(subprocess.run(["sfdisk", "--json", check.image(device)], capture_output=True,
                                             text=True).stdout or "{}")
            table = [(p["start"], p["size"]) for p in dump.get("partitiontable", {}).get("partitions", [])]
            planned = [(e.get("first_block"), e.get("block_count")) for e in record.get("plan", {}).get("entries", [])]
            if table != planned:
                check.fail(f"{label}: the plan's entries {planned} are not the card's table {table}")


class PullScenario(Scenario):
    name = "pull"

    def devices(self):
        return [Device("usb", "p1", 64 * MiB, serial="PULL0001", bps=4 * MiB),
                Device("usb", "p2", 72 * MiB, serial="PULL0002", bps=8 * MiB),
                Device("usb", "p3", 80 * MiB, serial="PULL0003", bps=4 * MiB), Device("usb", "p4", 88 * MiB)]

    def judge(self, check):
        for name, failure in (("pulled-writing", "Failed to write sector"), ("pulled-reading-back", "Failed to read sector")):
            lines = check.status(name, 1)
            ending = [line for line in lines if "Exception found" in line or "removed" in line]
            if not ending or not (failure in ending[-1] or "removed" in ending[-1]):
                check.fail(f"step {name}: the run does not end saying {failure!r} or that the card was removed: "
                           + " | ".join(lines[-3:]))
            if any("done!" in line for line in lines):
                check.fail(f"step {name}: the run ended before the pull")
            if any("read back verify failure" in line for line in lines):
                check.fail(f"step {name}: a failed read reported as a mismatch: " + " | ".join(lines[-3:]))
            seconds = [int(line.split()[-1]) for line in lines if line.startswith("seconds after the pull:")]
            if not seconds or seconds[0] > 10:
                check.fail(f"step {name}: the run did not end within 10 s of the pull: {seconds}")
        # -cards: the card pulled fails, the other is prepared all the same.
        _, names = check.step("names")
        pulled, other = names[0].split() if names and len(names[0].split()) == 2 else ("?", "?")
        lines = check.status("cards-one-pulled", 1)
        if not any(line.startswith(pulled + ":") and "Failed to" in line for line in lines):
            check.fail(f"step cards-one-pulled: no line saying {pulled} failed: " + " | ".join(lines[-4:]))
        if not any(line.startswith(other + ":") and "done!" in line for line in lines):
            check.fail(f"step cards-one-pulled: {other} was not done: " + " | ".join(lines[-4:]))
        check.same_as("p4", check.reference(88 * MiB, [["-a", "-f", "fw.sb", "-e", "big.img"]]), "a full layout")


class MountedScenario(Scenario):
    """-verify on cards whose FAT partition is mounted for writing: the SD card and a loop device
    with the kernel's partitions (losetup -P)."""
    name = "mounted"
    FAT = "the first FAT partition"
    IN_USE = "formatted as planned, in use since"

    def devices(self):
        return [Device("sd", "sd", 128 * MiB)]

    def prepare(self, check):
        shutil.copyfile(check.reference(128 * MiB, [["-a", "-f", "fw.sb"]]), check.image("sd"))

    def judge(self, check):
        for card in ("sd", "loop"):
            check.status(f"mount-{card}", 0)
            dirty = " ".join(check.status(f"dirty-{card}", 0)).strip()
            if dirty != "01":
                check.fail(f"{card}: the mounted volume's boot sector byte 0x41 is {dirty!r}, not the dirty flag")
            lines = check.status(f"verify-{card}", 0)
            fat = [line for line in lines if line.startswith(self.FAT + ", ")]
            if not fat or not (fat[0].endswith(": same") or fat[0].endswith(": " + self.IN_USE)):
                check.fail(f"step verify-{card}: the mounted FAT partition: {fat}")
            if "card matches" not in lines or any("differs" in line or "unmount" in line for line in lines):
                check.fail(f"step verify-{card}: " + " | ".join(lines[-4:]))
            written = check.status(f"write-{card}", 0)
            if written[-1:] != ["hello"]:
                check.fail(f"step write-{card}: the mount no longer works after -verify: {written[-2:]}")
            report = check.json(f"used-{card}")
            results = {r.get("name"): r.get("result") for r in report.get("regions", [])}
            if results.get(self.FAT) != self.IN_USE or report.get("verdict", {}).get("matches") is not True:
                check.fail(f"step used-{card}: {results}, verdict {report.get('verdict')}")
            if not any(m.get("mount_point") == f"/mnt/{card}" for m in report.get("mounted_partitions", [])):
                check.fail(f"step used-{card}: the mount is not among {report.get('mounted_partitions')}")
            if check.status(f"mounted-{card}", 0) != ["1"]:
                check.fail(f"{card}: /mnt/{card} is no longer mounted for writing after -verify")
        # The file written through the mount is on the card once it was unmounted.
        image = check.image("sd")
        table = json.loads(subprocess.run(["sfdisk", "--json", image], capture_output=True,
                                          text=True).stdout or "{}").get("partitiontable", {}).get("partitions", [])
        start = table[0]["start"] * 512 if table else 0
        mtype = subprocess.run(["mtype", "-i", f"{image}@@{start}", "::after.txt"], capture_output=True, text=True,
                               env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        if mtype.stdout != "hello\n":
            check.fail(f"sd: the file written through the mount is not on the card: {mtype.stderr.strip()}")


class VerifyScenario(Scenario):
    name = "verify"

    def devices(self):
        return [Device("usb", "u1", 64 * MiB, serial="VERIFY01"), Device("sd", "sd", 128 * MiB)]

    def verified(self, check, name, status, verdict, regions=None):
        """The step's exit status and verdict line; every region line 'same' unless regions
        gives the result of some (by the region's name)."""
        lines = check.status(name, status)
        if not lines or lines[-1] != verdict:
            check.fail(f"step {name}: the last line is not {verdict!r}: " + " | ".join(lines[-3:]))
        found = [line for line in lines if ", first block " in line]
        if len(found) != 7:
            check.fail(f"step {name}: {len(found)} region lines, not 7: " + " | ".join(lines[-9:]))
        for line in found:
            region, result = line.split(", first block ")[0], line.rsplit(": ", 1)[-1]
            wanted = (regions or {}).get(region, "same")
            if result != wanted:
                check.fail(f"step {name}: {region}: {result!r}, not {wanted!r}")

    def judge(self, check):
        for kind in ("usb", "sd"):
            check.status(f"layout-{kind}", 0)
            self.verified(check, f"verify-{kind}", 0, "card matches")
        check.same_as("sd", check.reference(128 * MiB, [["-a", "-f", "fw.sb", "-e", "extra.img"]]),
                      "a full layout (verified since)")
        check.status("mount-ro", 0)
        self.verified(check, "verify-mounted", 0, "card matches")
        mounted = check.status("still-mounted", 0)
        if mounted != ["/mnt ro"]:
            check.fail(f"the FAT partition verified while mounted is not mounted read-only at /mnt: {mounted}")
        check.status("mount-rw", 0)
        # Mounted read-write, the kernel's vfat marks the volume dirty in its boot sector until
        # it is unmounted: only the FAT partition may differ then, at its first block.
        lines = check.step("verify-mounted-rw")[1]
        fat = [line for line in lines if line.startswith("the first FAT partition, first block ")]
        others = [line for line in lines if ", first block " in line and line not in fat]
        if not fat or not (fat[0].endswith(": same") or fat[0].endswith(": formatted as planned, in use since")
                           or fat[0].endswith(": differs at block " + fat[0].split(", first block ")[1].split(",")[0])):
            check.fail(f"step verify-mounted-rw: the FAT partition {fat}")
        if any(not line.endswith(": same") for line in others):
            check.fail("step verify-mounted-rw: a region besides the FAT partition differs: " + " | ".join(others))
        check.status("umount", 0)
        in_use = {"the first FAT partition": "formatted as planned, in use since"}
        self.verified(check, "verify-used", 0, "card matches", in_use)
        _, block = check.step("changed-block")
        self.verified(check, "verify-changed", 1, "card differs: 1 of 7 regions",
                      dict(in_use, **{"the firmware": f"differs at block {int(block[0]):#x}" if block else "?"}))


class ValuesScenario(Scenario):
    name = "values"

    def devices(self):
        return [Device("usb", "v1", 64 * MiB, serial="CARDV001"), Device("usb", "v2", 72 * MiB, serial="CARDV002"),
                Device("usb", "v3", 80 * MiB, serial="CARDV003")]

    def judge(self, check):
        check.status("values", 0)
        taken = {}
        results = {}
        for line in check.step("journal")[1]:
            fields = line.split("\t")
            if fields[0] == "taken" and len(fields) == 8:
                taken[fields[5]] = fields[1]
            elif fields[0] == "result" and len(fields) == 4:
                results[fields[1]] = fields[3]
        if sorted(taken.values()) != ["1", "2"] or set(taken) != {"CARDV001", "CARDV002"}:
            check.fail(f"the journal's rows by serial: {taken}")
        if any(results.get(row) != "done" for row in taken.values()):
            check.fail(f"the journal's results: {results}")
        check.status("verify-a", 0)
        check.status("verify-b", 0)
        check.refused("verify-c", "names no row for the card with serial CARDV003", alone=False)
        swapped = check.status("verify-swapped", 1)
        if not any("the file put at config/unit.ini" in line and "same" not in line for line in swapped):
            check.fail("step verify-swapped: the file checked against another row is not told: "
                       + " | ".join(swapped[-4:]))
        check.refused("none-left", "no row of /tmp/units.csv is left", alone=False)
        check.unchanged("v3")
        hosts = {"1": "alpha", "2": "beta, two"}
        for device, serial in (("v1", "CARDV001"), ("v2", "CARDV002")):
            row = taken.get(serial, "?")
            image = check.image(device)
            dump = json.loads(subprocess.run(["sfdisk", "--json", image], capture_output=True,
                                             text=True).stdout or "{}")
            parts = dump.get("partitiontable", {}).get("partitions", [])
            if not parts:
                check.fail(f"{device}: no partition table")
                continue
            read = subprocess.run(["mtype", "-i", f"{image}@@{parts[0]['start'] * 512}", "::config/unit.ini"],
                                  capture_output=True, text=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
            expected = f"host={hosts.get(row)}\nrow={1000 + int(row) if row.isdigit() else '?'}\ncard={serial}\n"
            if read.stdout != expected:
                check.fail(f"{device}: config/unit.ini holds {read.stdout!r}, not {expected!r}")


ALL = [ListScenario(), LayoutScenario(), ReadOnlyScenario(), ReaderScenario(), SystemScenario(), CardsScenario(),
       PullScenario(), MountedScenario(), StationScenario(), VerifyScenario(), ValuesScenario()]


def chosen(names):
    if not names:
        return ALL
    known = {s.name: s for s in ALL}
    unknown = [n for n in names if n not in known]
    if unknown:
        raise SystemExit(f"lab: no scenario {', '.join(unknown)} (there are {', '.join(known)})")
    return [known[n] for n in dict.fromkeys(names)]  # each once, in the order named
