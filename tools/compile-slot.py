#!/usr/bin/env python3
"""Runs one compile once the memory it is expected to take is free.

    compile-slot.py TABLE DEFAULT_MB BUDGET_MB SLOT_DIR -- COMMAND...

A build runs as many compiles as the machine has cores, but the heaviest batches take three
times the memory of most: each compile waits until the compiles running hold, together with
it, at most BUDGET_MB. What a compile holds is its object's line in TABLE ("object MB", what it
took when last measured, with a tenth added; tools/compile-memory/), else the largest figure of
its target's objects (a batch that is new since), else DEFAULT_MB. A compile alone always runs,
however large.

Compiles run in the order they asked. Each running or waiting compile has a file in SLOT_DIR
named after its process; a file whose process is gone (a killed build) counts for nothing.
Each compile's peak memory is appended to SLOT_DIR/measured.txt, for the table's next update.
"""
import fcntl
import os
import re
import resource
import subprocess
import sys
import time


def object_of(command):
    """The object a compile writes, as ninja names it (from the build folder)."""
    for i, arg in enumerate(command):
        if arg == "-o" and i + 1 < len(command):
            return command[i + 1]
    return None


def target_of(path):
    """The CMake target an object belongs to, from its path."""
    found = re.search(r"CMakeFiles/([^/]+)\.dir/", path or "")
    return found.group(1) if found else None


def estimate(table, default_mb, path):
    """The object's own figure; else the largest of its target's; else DEFAULT_MB."""
    target = target_of(path)
    of_target = None
    try:
        with open(table, encoding="utf-8") as lines:
            for line in lines:
                fields = line.split()
                if len(fields) != 2 or line.startswith("#"):
                    continue
                if fields[0] == path:
                    return int(fields[1])
                if target and target_of(fields[0]) == target:
                    of_target = max(of_target or 0, int(fields[1]))
    except OSError:
        pass
    return of_target or default_mb


def start_time(pid):
    """The process's start time in clock ticks, which tells a reused process number apart."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None


def alive(slot_dir, suffix):
    """The files of running processes that end in `suffix`, by name; gone ones are removed."""
    found = []
    for name in sorted(os.listdir(slot_dir)):
        match = re.fullmatch(r"(?:\d+-)?(\d+)-(\d+)" + re.escape(suffix), name)
        if not match:
            continue
        if start_time(match.group(1)) != match.group(2):
            try:
                os.unlink(os.path.join(slot_dir, name))
            except OSError:
                pass
            continue
        found.append(name)
    return found


def held(slot_dir):
    """The megabytes the running compiles hold."""
    total = 0
    for name in alive(slot_dir, ".slot"):
        try:
            with open(os.path.join(slot_dir, name), encoding="utf-8") as slot:
                total += int(slot.read() or 0)
        except (OSError, ValueError):
            pass
    return total


def main():
    if len(sys.argv) < 7 or sys.argv[5] != "--":
        sys.exit("usage: compile-slot.py TABLE DEFAULT_MB BUDGET_MB SLOT_DIR -- COMMAND...")
    table, default_mb, budget_mb, slot_dir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    command = sys.argv[6:]
    path = object_of(command)
    need = estimate(table, default_mb, path)
    os.makedirs(slot_dir, exist_ok=True)
    me = f"{os.getpid()}-{start_time(os.getpid())}"
    mine = os.path.join(slot_dir, me + ".slot")
    # First come, first run: a heavy compile is not passed over by lighter ones for ever.
    with open(os.path.join(slot_dir, "lock"), "a+", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        lock.seek(0)
        turn = int(lock.read() or 0) + 1
        lock.seek(0)
        lock.truncate()
        lock.write(str(turn))
        lock.flush()
        waiting = os.path.join(slot_dir, f"{turn:012d}-{me}.wait")
        open(waiting, "w", encoding="utf-8").close()
        fcntl.flock(lock, fcntl.LOCK_UN)
        try:
            while True:
                fcntl.flock(lock, fcntl.LOCK_EX)
                try:
                    first = alive(slot_dir, ".wait")[:1] == [os.path.basename(waiting)]
                    holding = held(slot_dir) if first else 0
                    if first and (holding == 0 or holding + need <= budget_mb):
                        with open(mine, "w", encoding="utf-8") as slot:
                            slot.write(str(need))
                        break
                finally:
                    fcntl.flock(lock, fcntl.LOCK_UN)
                time.sleep(0.1)
        finally:
            os.unlink(waiting)
    try:
        status = subprocess.call(command)
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
        if path:
            with open(os.path.join(slot_dir, "measured.txt"), "a", encoding="utf-8") as measured:
                measured.write(f"{path} {peak_mb}\n")
    finally:
        os.unlink(mine)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
