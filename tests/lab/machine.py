"""One virtual machine of the lab: QEMU under TCG with the scenario's devices, its serial console
read line by line, and the QMP actions the guest asks for through marker lines."""

import json
import os
import socket
import subprocess
import threading
import time

# The devices a scenario can have. Each gets an image file on the host; its size tells the guest
# which disk is which (every device of one machine has its own size).
KINDS = ("usb", "uas", "stick", "sd", "piix", "ahci", "virtio", "vscsi", "reader")


class Device:
    def __init__(self, kind, name, size, serial=None, readonly=False, bps=None):
        assert kind in KINDS
        self.kind = kind
        self.name = name
        self.size = size
        self.serial = serial
        self.readonly = readonly
        self.bps = bps
        self.image = None  # set by the machine

    def drive(self):
        options = [f"if=none,id={self.name}"]
        if self.kind != "reader":
            options.append(f"file={self.image},format=raw")
        if self.readonly:
            options.append("readonly=on")
        if self.bps:
            options.append(f"throttling.bps-total={self.bps}")
        return ["-drive", ",".join(options)]

    def arguments(self):
        serial = f",serial={self.serial}" if self.serial else ""
        d = self.drive()
        if self.kind in ("usb", "reader"):
            return d + ["-device", f"usb-storage,bus=xhci.0,drive={self.name},id=dev-{self.name},removable=on{serial}"]
        if self.kind == "stick":
            return d + ["-device", f"usb-storage,bus=xhci.0,drive={self.name},id=dev-{self.name}{serial}"]
        if self.kind == "uas":
            return d + ["-device", f"usb-uas,bus=xhci.0,id=dev-{self.name}{serial}",
                        "-device", f"scsi-hd,bus=dev-{self.name}.0,scsi-id=0,lun=0,drive={self.name},removable=on{serial}"]
        if self.kind == "sd":
            return d + ["-device", "sdhci-pci", "-device", f"sd-card,drive={self.name},id=dev-{self.name}"]
        if self.kind == "piix":
            return d + ["-device", f"ide-hd,bus=ide.0,drive={self.name},id=dev-{self.name}{serial}"]
        if self.kind == "ahci":
            return d + ["-device", f"ahci,id=ahci-{self.name}",
                        "-device", f"ide-hd,bus=ahci-{self.name}.0,drive={self.name},id=dev-{self.name}{serial}"]
        if self.kind == "virtio":
            return d + ["-device", f"virtio-blk-pci,drive={self.name},id=dev-{self.name}{serial}"]
        if self.kind == "vscsi":
            return d + ["-device", f"virtio-scsi-pci,id=vscsi-{self.name}",
                        "-device", f"scsi-hd,bus=vscsi-{self.name}.0,drive={self.name},id=dev-{self.name}{serial}"]
        raise AssertionError(self.kind)


class Qmp:
    """A QMP client on the machine's unix socket."""

    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.file = self.sock.makefile("rw", encoding="utf-8")
        self.file.readline()  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.file.flush()
        while True:
            reply = json.loads(self.file.readline())
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError(f"QMP {name}: {reply['error'].get('desc')}")

    def close(self):
        self.sock.close()


class Machine:
    """Boots the kernel with the initramfs and the devices, runs one scenario and collects the
    framed results the guest prints: {step name: (exit status, [lines])}."""

    def __init__(self, qemu, kernel, initramfs, folder, scenario, devices, prepare=None):
        self.qemu = qemu
        self.kernel = kernel
        self.initramfs = initramfs
        self.folder = folder
        self.scenario = scenario
        self.devices = devices
        self.prepare = prepare  # fills image files once they are made
        self.console = []
        self.steps = {}
        self.actions = []

    def make_images(self):
        for device in self.devices:
            device.image = os.path.join(self.folder, f"{device.name}.img")
            if device.kind == "reader":
                continue
            with open(device.image, "wb") as f:
                f.truncate(device.size)
        if self.prepare:
            self.prepare()

    def command_line(self, qmp_path):
        disks = len(self.devices)  # an empty reader is a disk of size 0
        arguments = [self.qemu, "-accel", "tcg,thread=multi", "-m", "512M", "-nodefaults", "-display", "none",
                     "-no-reboot", "-serial", "stdio", "-kernel", self.kernel, "-initrd", self.initramfs,
                     "-append", f"console=ttyS0 quiet panic=-1 lab.scenario={self.scenario} lab.disks={disks}",
                     "-qmp", f"unix:{qmp_path},server=on,wait=off"]
        if any(d.kind in ("usb", "uas", "stick", "reader") for d in self.devices):
            arguments += ["-device", "qemu-xhci,id=xhci"]
        for device in self.devices:
            arguments += device.arguments()
        return arguments

    def act(self, qmp, words):
        """The guest's request: insert <drive> <image>, eject <drive>, pull <drive>."""
        self.actions.append(" ".join(words))
        verb, drive = words[0], words[1]
        if verb == "insert":
            qmp.command("blockdev-change-medium", device=drive, filename=os.path.join(self.folder, words[2]),
                        format="raw")
        elif verb == "eject":
            qmp.command("eject", device=drive, force=True)
        elif verb == "pull":
            qmp.command("device_del", id=f"dev-{drive}")
        else:
            raise RuntimeError(f"unknown action {verb}")

    def run(self, timeout):
        self.make_images()
        qmp_path = os.path.join(self.folder, "qmp.sock")
        if os.path.exists(qmp_path):
            os.unlink(qmp_path)
        started = time.monotonic()
        process = subprocess.Popen(self.command_line(qmp_path), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, cwd=self.folder)
        timer = threading.Timer(timeout, process.kill)
        timer.start()
        qmp = None
        current = None
        done = False
        try:
            qmp = Qmp(qmp_path, started + 30)
            for raw in process.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                self.console.append(line)
                if line.startswith("@@BEGIN "):
                    current = (line[len("@@BEGIN "):], [])
                elif line.startswith("@@END ") and current:
                    self.steps[current[0]] = (int(line.rsplit(" ", 1)[1]), current[1])
                    current = None
                elif line.startswith("@@ACT "):
                    self.act(qmp, line.split()[1:])
                    process.stdin.write(b"ok\n")
                    process.stdin.flush()
                elif line == "@@LAB DONE":
                    done = True
                elif current:
                    current[1].append(line)
        finally:
            timer.cancel()
            if qmp:
                qmp.close()
            if process.poll() is None:
                process.kill()
            process.wait()
        self.seconds = time.monotonic() - started
        with open(os.path.join(self.folder, "console.log"), "w") as f:
            f.write("\n".join(self.console) + "\n")
        if not done:
            raise RuntimeError(f"the guest did not finish within {timeout} s (console in {self.folder}/console.log)")
        return self.steps
