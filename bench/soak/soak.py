#!/usr/bin/env python3
"""Upload soak: many uploads through quorvel-cli into long-lived quorvel-sim machines.

Each simulated machine shows one behaviour (a clean machine, a noisy one, one that falls silent,
cancels, closes the connection or asks for a chunk that does not exist after K chunks) or is
switched off (a closed port). Every round uploads one random job file to one to three machines
picked at random in one quorvel-cli run, and checks every outcome: a file reported as uploaded
is in the machine's folder byte for byte, a failed upload left no file and printed the machine's
reason, and the exit status agrees. The machines' descriptors and resident size must not grow
over the run. Prints one summary line; exits 1 on any wrong outcome or growth.

    bench/soak/soak.py [--count N] [--seed S] [--build DIR]

The seed is printed first, so that a failing run can be replayed with --seed.
"""

import argparse
import os
import random
import socket
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

CHUNK_SIZE = 8192  # the uploader's chunk size: what the fault counts refer to
MAX_CHUNKS = 6
# Every engine time-out shrunk by this factor (a 9-second silence takes 900 ms); much less and a
# loaded computer's pauses outlast the time-outs of healthy machines.
TIME_SCALE = "0.1"
# The machines store into memory where there is a memory file system: a simulated machine syncs
# each file it stores, which on a busy disk can take longer than a shrunk time-out.
MEMORY_FOLDER = Path("/dev/shm")
EXTENSIONS = ("nc", "cnc", "gcode")
# Growth the machines may show between the warm-up and the end before the run counts as leaking.
RSS_SLACK_KB = 4 * 1024


@dataclass
class Behaviour:
    name: str
    options: list
    # The CLI's text for an upload of `chunks` chunks that the fault ends; None: never fails.
    failure: object = None
    # The fault strikes after this many chunks (set when the machine starts).
    after: int = 0

    def expected_failure(self, chunks):
        if self.failure is None or chunks <= self.after:
            return None
        return self.failure(chunks)


def behaviours(rng):
    def fault(name, option, text):
        after = rng.randrange(0, 3)
        return Behaviour(name, [option, str(after)], text, after)

    return [
        Behaviour("clean", []),
        Behaviour("shuffled", ["--order", "shuffled", "--repeat-every", "2", "--retry-every", "3", "--ask-digest",
                               "--seed", str(rng.randrange(1, 1 << 30))]),
        Behaviour("noisy", ["--junk", "--chatter", "--split", str(rng.randrange(1, 64))]),
        Behaviour("coalesced", ["--order", "descending", "--coalesce", str(rng.randrange(2, 5))]),
        Behaviour("no-capability", ["--no-capability"]),
        fault("silent", "--silent-after", lambda chunks: "The machine did not respond before the upload timed out."),
        fault("cancelling", "--cancel-after",
              lambda chunks: "The machine rejected the upload: The machine cancelled the transfer."),
        fault("closing", "--close-after",
              lambda chunks: "The machine returned an invalid response: The machine closed the connection."),
        fault("bad-chunk", "--invalid-chunk-after",
              lambda chunks: f"The machine returned an invalid response: Requested chunk {chunks + 1} "
                             f"is outside 1...{chunks}."),
    ]


@dataclass
class Machine:
    behaviour: Behaviour
    folder: Path
    address: str
    process: subprocess.Popen = None
    baseline: tuple = None  # (descriptors, resident kB) after the warm-up
    end: tuple = None

    def usage(self):
        pid = self.process.pid
        descriptors = len(os.listdir(f"/proc/{pid}/fd"))
        with open(f"/proc/{pid}/status") as status:
            rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
        return descriptors, rss


def start_machine(simulator, behaviour, root):
    folder = root / behaviour.name
    folder.mkdir()
    log = open(root / f"{behaviour.name}.log", "w")
    # Output goes to a file: a pipe nobody reads would stop the machine once full.
    process = subprocess.Popen([simulator, "--port", "0", "--folder", str(folder)] + behaviour.options,
                               stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        text = (root / f"{behaviour.name}.log").read_text()
        if "listening on " in text:
            address = text.split("listening on ", 1)[1].split()[0]
            return Machine(behaviour, folder, address, process)
        if process.poll() is not None:
            break
        time.sleep(0.01)
    raise SystemExit(f"soak: quorvel-sim ({behaviour.name}) did not start: {text.strip()}")


def refusing_port():
    """A loopback TCP socket bound and never listening: connections to it are refused for as long
    as it is open, and the port goes to nobody else meanwhile."""
    off = socket.socket()
    off.bind(("127.0.0.1", 0))
    return off


@dataclass
class Tally:
    uploads: int = 0
    stored: int = 0
    failed: int = 0
    wrong: list = field(default_factory=list)


def run_round(number, rng, cli, time_scale, machines, off_address, directory, tally, remaining):
    chunks = rng.randrange(1, MAX_CHUNKS + 1)
    size = (chunks - 1) * CHUNK_SIZE + rng.randrange(1, CHUNK_SIZE + 1)
    name = f"soak-{number:05d}-{rng.randrange(1 << 20):05x}.{rng.choice(EXTENSIONS)}"
    contents = rng.randbytes(size)
    job = directory / name
    job.write_bytes(contents)

    targets = rng.sample(machines + [None], min(rng.randrange(1, 4), remaining))
    arguments = [cli, "upload", str(job), "--quiet"]
    for target in targets:
        arguments += ["--to", target.address if target else off_address]
    environment = dict(os.environ, QUORVEL_TIME_SCALE=time_scale)
    labels = ",".join(target.behaviour.name if target else "off" for target in targets)

    def wrong(what):
        tally.wrong.append(f"round {number} ({labels}; {size} bytes in {chunks} chunks): {what}")

    try:
        result = subprocess.run(arguments, capture_output=True, text=True, env=environment, timeout=60)
    except subprocess.TimeoutExpired:
        # The run is stuck: its machines may be too, so the rest would tell nothing.
        wrong("quorvel-cli did not end within 60 s")
        raise
    job.unlink()

    expected_out, expected_err = [], []
    for target in targets:
        address = target.address if target else off_address
        failure = target.behaviour.expected_failure(chunks) if target else "Connection refused"
        if failure is None:
            expected_out.append(f"Uploaded {name} to {address} as /sd/gcodes/{name}")
        else:
            # quorvel-cli: NAME (ADDRESS:PORT): reason, where a machine given by address is named by it.
            host = address.rsplit(":", 1)[0]
            expected_err.append(f"quorvel-cli: {host} ({address}): {failure}")
    expected_status = 1 if expected_err else 0

    if result.returncode != expected_status:
        wrong(f"exit status {result.returncode}, expected {expected_status}")
    if result.stdout.splitlines() != expected_out:
        wrong(f"printed {result.stdout.splitlines()}, expected {expected_out}")
    if result.stderr.splitlines() != expected_err:
        wrong(f"reported {result.stderr.splitlines()}, expected {expected_err}")
    reported = set(result.stdout.splitlines())
    for target in targets:
        tally.uploads += 1
        if target is None:
            tally.failed += 1
            continue
        stored = target.folder / name
        succeeded = f"Uploaded {name} to {target.address} as /sd/gcodes/{name}" in reported
        tally.stored += succeeded
        tally.failed += not succeeded
        if succeeded and not stored.exists():
            wrong(f"{target.behaviour.name}: reported as uploaded without the file")
        elif succeeded and stored.read_bytes() != contents:
            wrong(f"{target.behaviour.name}: the stored file differs from the job file")
        elif target.behaviour.expected_failure(chunks) and stored.exists():
            wrong(f"{target.behaviour.name}: the machine's fault left a file")
        if stored.exists():
            stored.unlink()


def settled_usage(machine, seconds=2.0):
    """The machine's usage once it is idle: the same descriptor count three times in a row, the
    connections of the last round closed (or the time is up)."""
    deadline = time.monotonic() + seconds
    readings = [machine.usage()]
    while time.monotonic() < deadline and not (len(readings) >= 3 and readings[-1][0] == readings[-3][0]
                                                  and readings[-2][0] == readings[-1][0]):
        time.sleep(0.02)
        readings.append(machine.usage())
    return readings[-1]


def main():
    parser = argparse.ArgumentParser(description="Upload soak against quorvel-sim.")
    root = Path(__file__).resolve().parents[2]
    parser.add_argument("--count", type=int, default=300, help="uploads to run (default 300)")
    parser.add_argument("--seed", type=int, default=None, help="replay the run of this seed")
    parser.add_argument("--build", type=Path, default=root / "build", help="build folder (default: build/)")
    parser.add_argument("--time-scale", default=TIME_SCALE, help=f"QUORVEL_TIME_SCALE (default {TIME_SCALE})")
    arguments = parser.parse_args()

    seed = arguments.seed if arguments.seed is not None else random.SystemRandom().randrange(1 << 31)
    print(f"soak: seed {seed}", flush=True)
    rng = random.Random(seed)
    cli = arguments.build / "src/cli/quorvel-cli"
    simulator = arguments.build / "tools/machine-sim/quorvel-sim"
    for program in (cli, simulator):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"soak: {program} is missing; build first")

    started = time.monotonic()
    tally = Tally()
    place = MEMORY_FOLDER if os.access(MEMORY_FOLDER, os.W_OK) else None
    with tempfile.TemporaryDirectory(prefix="quorvel-soak-", dir=place) as temporary:
        directory = Path(temporary)
        (directory / "jobs").mkdir()
        machines = [start_machine(str(simulator), behaviour, directory) for behaviour in behaviours(rng)]
        off = refusing_port()
        try:
            off_address = "127.0.0.1:%d" % off.getsockname()[1]
            warm_up = max(5, arguments.count // 10)
            number = 0
            while tally.uploads < arguments.count:
                number += 1
                try:
                    run_round(number, rng, str(cli), arguments.time_scale, machines, off_address,
                              directory / "jobs", tally, arguments.count - tally.uploads)
                except subprocess.TimeoutExpired:
                    break
                for machine in machines:
                    if machine.process.poll() is not None:
                        raise SystemExit(f"soak: quorvel-sim ({machine.behaviour.name}) ended "
                                         f"with status {machine.process.returncode}; seed {seed}")
                    if machine.baseline is None and tally.uploads >= warm_up:
                        machine.baseline = settled_usage(machine)
            growth = []
            for machine in machines:
                descriptors, rss = settled_usage(machine)
                base_descriptors, base_rss = machine.baseline or (descriptors, rss)
                if descriptors > base_descriptors:
                    growth.append(f"{machine.behaviour.name}: descriptors {base_descriptors} -> {descriptors}")
                if rss - base_rss > RSS_SLACK_KB:
                    growth.append(f"{machine.behaviour.name}: resident size {base_rss} kB -> {rss} kB")
                machine.end = (descriptors, rss)
        finally:
            off.close()
            for machine in machines:
                machine.process.kill()
                machine.process.wait()

    for line in tally.wrong:
        print(f"soak: {line}", file=sys.stderr)
    for line in growth:
        print(f"soak: grew: {line}", file=sys.stderr)
    descriptors = ", ".join(f"{(m.baseline or m.end)[0]}->{m.end[0]}" for m in machines)
    rss_growth = max(m.end[1] - (m.baseline or m.end)[1] for m in machines)
    verdict = "ok" if not tally.wrong and not growth else "FAILED"
    print(f"soak: {verdict}: {tally.uploads} uploads ({tally.stored} stored, {tally.failed} failed with the machine's reason"
          f"), {len(tally.wrong)} wrong; machine descriptors {descriptors}; resident size growth at most "
          f"{rss_growth} kB; {time.monotonic() - started:.1f} s; seed {seed}")
    return 0 if verdict == "ok" else 1


if __name__ == "__main__":
    sys.exit(main())
