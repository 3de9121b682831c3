"""The guest's initramfs: busybox, the driver modules with their dependencies in load order, the
built program with its shared libraries, the inputs and the scenarios, as a gzip'ed newc cpio."""

import gzip
import os
import re
import stat
import subprocess

# The drivers of the lab's devices; their dependencies are found in the modules themselves.
MODULES = ["xhci-pci", "usb-storage", "uas", "sd_mod", "sdhci-pci", "mmc_block", "ata_piix", "ahci",
           "virtio_pci", "virtio_blk", "virtio_scsi", "loop", "vfat", "nls_cp437", "nls_ascii", "nls_utf8"]


def module_index(tree):
    """Module name (with '_' for '-') -> its path below tree."""
    index = {}
    for folder, _, files in os.walk(tree):
        for name in files:
            if name.endswith(".ko"):
                index[name[:-3].replace("-", "_")] = os.path.relpath(os.path.join(folder, name), tree)
    return index


def depends(path):
    """The modules a module needs: its .modinfo's depends= entry."""
    with open(path, "rb") as f:
        found = re.search(rb"\x00depends=([^\x00]*)\x00", f.read())
    return [name.decode() for name in found.group(1).split(b",") if name] if found else []


def load_order(tree, wanted):
    """The modules to load, each after the ones it depends on."""
    index = module_index(tree)
    order = []

    def visit(name):
        name = name.replace("-", "_")
        if index[name] in order:
            return
        for dependency in depends(os.path.join(tree, index[name])):
            visit(dependency)
        order.append(index[name])

    for name in wanted:
        visit(name)
    return order


def shared_libraries(program):
    """The shared libraries ldd names for the program, with the dynamic loader."""
    listing = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    return [word for word in listing.split() if word.startswith("/")]


class Cpio:
    """A newc cpio archive written in memory."""

    def __init__(self):
        self.data = bytearray()
        self.inode = 1
        self.folders = set()

    def entry(self, name, mode, body=b""):
        header = "070701" + "".join(f"{v:08x}" for v in (
            self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, 0, 0, len(name) + 1, 0))
        self.inode += 1
        self.data += header.encode() + name.encode() + b"\0"
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def folder(self, name):
        parts = name.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            path = "/".join(parts[:i])
            if path and path not in self.folders:
                self.folders.add(path)
                self.entry(path, stat.S_IFDIR | 0o755)

    def file(self, name, body, mode=0o644):
        name = name.strip("/")
        self.folder(os.path.dirname(name))
        self.entry(name, stat.S_IFREG | mode, body)

    def copy(self, source, name=None):
        with open(source, "rb") as f:
            body = f.read()
        self.file(name or source, body, os.stat(source).st_mode & 0o777)

    def finish(self):
        self.entry("TRAILER!!!", 0)
        return bytes(self.data)


def build(output, kernel_tree, version, busybox, program, guest, inputs, tests=()):
    """Writes the initramfs to output. guest is the folder of init, lib.sh and scenarios/;
    inputs maps a name below /lab/inputs to a host file; tests are test programs that run in
    the guest as well (stripped, in /bin)."""
    archive = Cpio()
    archive.copy(busybox, "bin/busybox")
    with open(os.path.join(guest, "init"), "rb") as f:
        archive.file("init", f.read(), 0o755)
    archive.copy(os.path.join(guest, "lib.sh"), "lab/lib.sh")
    scenarios = os.path.join(guest, "scenarios")
    for name in sorted(os.listdir(scenarios)):
        archive.copy(os.path.join(scenarios, name), f"lab/scenarios/{name}")
    tree = os.path.join(kernel_tree, "lib", "modules", version)
    order = load_order(tree, MODULES)
    for module in order:
        archive.copy(os.path.join(tree, module), f"lib/modules/{module}")
    archive.file("lab/modules.order", ("\n".join(order) + "\n").encode())
    archive.copy(program, "bin/cardprep")
    libraries = set(shared_libraries(program))
    for test in tests:
        stripped = output + "." + os.path.basename(test)
        subprocess.run(["strip", "-o", stripped, test], check=True)
        archive.copy(stripped, "bin/" + os.path.basename(test))
        os.unlink(stripped)
        libraries.update(shared_libraries(test))
    for library in sorted(libraries):
        archive.copy(os.path.realpath(library), library)
    for name, source in inputs.items():
        archive.copy(source, f"lab/inputs/{name}")
    with open(output, "wb") as f:
        f.write(gzip.compress(archive.finish(), compresslevel=1))
