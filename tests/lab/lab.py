#!/usr/bin/env python3
"""The lab: the built program on real kernel drivers (USB readers, UAS, an SD card, ATA, virtio
and SCSI disks) in QEMU virtual machines, each scenario checked in the guest and, after the
guest powers off, from the host.

    tests/lab/lab.py [-build build] [-work build-lab] [scenario...]

Skips with one line and exit status 0 where QEMU or the kernel cannot be had; exits 1 when a
scenario fails, naming the scenario and what differed."""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import initramfs  # noqa: E402
import machine  # noqa: E402
import scenarios  # noqa: E402

QEMU = "qemu-system-x86_64"


class Skip(Exception):
    pass


def fetch_kernel(cache):
    """Debian's kernel and busybox-static, downloaded (once) into the cache and unpacked; gives
    (kernel tree, version, busybox)."""
    os.makedirs(cache, exist_ok=True)
    tree = os.path.join(cache, "kernel")
    boxes = os.path.join(cache, "busybox")
    if not os.path.isdir(tree) or not os.path.isdir(boxes):
        debs = [name for name in os.listdir(cache) if name.endswith(".deb")]
        try:
            if len(debs) == 2:
                raise FileExistsError
            depends = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], check=True,
                                     capture_output=True, text=True).stdout
            package = next(line.split()[-1] for line in depends.splitlines()
                           if line.strip().startswith("Depends:") and "linux-image-" in line)
            for old in os.listdir(cache):
                if old.endswith(".deb"):
                    os.unlink(os.path.join(cache, old))
            subprocess.run(["apt-get", "download", "-q", package, "busybox-static"], check=True, cwd=cache,
                           capture_output=True, text=True)
        except FileExistsError:
            pass
        except (OSError, subprocess.CalledProcessError, StopIteration) as error:
            raise Skip(f"Debian's kernel and busybox-static cannot be downloaded ({error})")
        for folder in (tree, boxes):
            shutil.rmtree(folder, ignore_errors=True)
        for deb in os.listdir(cache):
            if deb.endswith(".deb"):
                target = boxes if deb.startswith("busybox") else tree
                subprocess.run(["dpkg-deb", "-x", os.path.join(cache, deb), target], check=True)
    versions = os.listdir(os.path.join(tree, "lib", "modules"))
    if len(versions) != 1:
        raise Skip(f"the kernel's modules in {tree} are not of one version: {versions}")
    return tree, versions[0], os.path.join(boxes, "bin", "busybox")


def make_inputs(folder):
    """The guest's inputs, made once per lab run: two firmware files, a small ext2 image and a
    larger one for the pulled cards."""
    os.makedirs(folder, exist_ok=True)
    inputs = {}
    for name, size in (("fw.sb", 300 * 1024), ("fw2.sb", 200 * 1024)):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        inputs[name] = path
    for name, size in (("extra.img", "2M"), ("big.img", "24M")):
        files = os.path.join(folder, name + ".files")
        shutil.rmtree(files, ignore_errors=True)
        os.makedirs(files)
        with open(os.path.join(files, "data.bin"), "wb") as f:
            f.write(os.urandom(512 * 1024 if name == "extra.img" else 20 << 20))
        path = os.path.join(folder, name)
        subprocess.run(["mke2fs", "-q", "-F", "-t", "ext2", "-d", files, path, size], check=True)
        inputs[name] = path
    return inputs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-build", default="build", help="the build folder holding cardprep")
    parser.add_argument("-work", default="build-lab", help="the lab's folder (cache, images, consoles)")
    parser.add_argument("-jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("names", nargs="*", help="scenarios to run (default: all)")
    options = parser.parse_args()
    program = os.path.abspath(os.path.join(options.build, "cardprep"))
    work = os.path.abspath(options.work)
    chosen = scenarios.chosen(options.names)
    started = time.monotonic()
    try:
        if not shutil.which(QEMU):
            raise Skip(f"{QEMU} is not installed")
        if not os.access(program, os.X_OK):
            raise Skip(f"{program} is not built")
        tree, version, busybox = fetch_kernel(os.path.join(work, "cache"))
    except Skip as reason:
        print(f"== lab: skipped: {reason}")
        return 0
    inputs = make_inputs(os.path.join(work, "inputs"))
    image = os.path.join(work, "initramfs.gz")
    initramfs.build(image, tree, version, busybox, program, os.path.join(os.path.dirname(__file__), "guest"),
                    inputs, [test for test in (os.path.join(options.build, "tests", "test_device"),) if os.path.exists(test)])
    kernel = os.path.join(tree, "boot", f"vmlinuz-{version}")
    context = scenarios.Context(QEMU, kernel, image, program, inputs)

    def one(scenario):
        folder = os.path.join(work, "scenarios", scenario.name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        try:
            faults, seconds = scenario.run(context, folder)
        except Exception as error:  # a guest that hangs or a QMP action that fails
            faults, seconds = [f"{type(error).__name__}: {error}"], 0
        return scenario, faults, seconds

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for scenario, faults, seconds in pool.map(one, chosen):
            if faults:
                failed += 1
                print(f"== lab: {scenario.name}: FAILED ({seconds:.0f} s; console in "
                      f"{work}/scenarios/{scenario.name}/console.log)")
                for fault in faults:
                    print(f"==   {scenario.name}: {fault}")
            else:
                print(f"== lab: {scenario.name}: passed ({seconds:.0f} s)")
    print(f"== lab: {len(chosen) - failed} of {len(chosen)} scenarios passed in {time.monotonic() - started:.0f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
