#!/usr/bin/env python3
"""Checks a velmar soak run from its host trace and the soak's own records.

  check_trace.py TRACE PID FED SAMPLES
  check_trace.py --number NAME      prints the number of NAME in hexadecimal
                                    as the trace shows it (for scripts/soak.sh)

TRACE    the host trace of the run (HALVIX_TRACE)
PID      the server's process id
FED      the horizontal motions fed to the driver, one number a line, in order
SAMPLES  one "SECONDS RSS_KB FDS" line per quiet moment of the run

Motion travels feed -> driver -> reads of the reader thread -> posts of
UM_DEVICE_MOTION to the action window. The driver may sum the motions fed
between two reads; every read of a reader loop becomes one motion post, in
order, except the first motion after the loop's slow mode, which the reader
drops by design (its first motion after a pause). A read made to reconfigure
the driver discards its motion by design too; the soak stops the feed around
settings changes, so none may carry any. Before each burst the soak feeds
probes of vertical motion only until one is posted, so that the turn's
action window is known to be attached; they are left out of the count.
Prints a summary; exits 1 when a check fails.
"""
import sys

# Every number the soak reads the trace by, under the server's name for it;
# scripts/soak.sh asks for them here (--number), so they stand nowhere else.
NUMBERS = {
    "UM_DEVICE_MOTION": 0x1065,  # the reader's motion message to the action window
}
UM_DEVICE_MOTION = NUMBERS["UM_DEVICE_MOTION"]


def read_trace(path, pid):
    """The events of the server process: (thread, event, fields)."""
    events = []
    with open(path, errors="replace") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 4 or parts[1] != pid:
                continue
            events.append((parts[2], parts[3], parts[4:]))
    return events


def classify(events):
    """Reads of the reader loops and the motion posts, in trace order."""
    reader_threads = set()
    items = []  # ("read", thread, dx, config) or ("post", thread, dx)
    for i, (thread, event, fields) in enumerate(events):
        if event == "mouse" and fields[:1] == ["semaphore"]:
            reader_threads.add(thread)
        elif event == "mouse" and fields[:1] == ["read"]:
            dx, dy = int(fields[1]), int(fields[2])
            if dy != 0 and dx != 0:
                raise SystemExit(f"a probe was read together with a numbered motion: {fields}")
            if dy != 0:
                continue  # a probe of the soak's: vertical motion only
            # A read that the next event of its thread follows with a mode
            # write belongs to a reconfiguration, as does every read outside
            # a reader loop.
            following = next((e for e in events[i + 1:] if e[0] == thread), None)
            config = thread not in reader_threads or (
                following is not None and following[1] == "mouse" and following[2][:1] == ["mode"])
            items.append(("read", thread, dx, config))
        elif event == "post" and len(fields) >= 4 and int(fields[1], 16) == UM_DEVICE_MOTION:
            mp1 = int(fields[2], 16)
            dx = mp1 & 0xFFFF
            dx = dx - 0x10000 if dx & 0x8000 else dx
            items.append(("post", thread, dx, (mp1 >> 16) & 0xFFFF))
    return items


def check_driver(fed, reads, failures):
    """Each read's motion is the sum of the next motions fed, in order."""
    pos = 0
    for dx in reads:
        total = 0
        while total < dx and pos < len(fed):
            total += fed[pos]
            pos += 1
        if total != dx:
            failures.append(f"a read of {dx} does not match the motions fed (got {total} up to feed {pos})")
            return
    if pos != len(fed):
        failures.append(f"{len(fed) - pos} fed motions never reached a read")


def check_delivery(items, failures):
    """Reads of the reader loops against motion posts; returns (posted, dropped).

    The reader posts a read's motion before it reads again, so a read still
    unmatched when its thread reads next was not posted: allowed only for
    the first motion after a pause (at the loop's start, after an
    end-of-motion marker, or after a motion dropped so)."""
    posted = dropped = 0
    pending = {}          # thread -> (dx, droppable) of its last motion read
    may_drop = {}         # thread -> its next motion read may be dropped
    for item in items:
        kind, thread = item[0], item[1]
        if kind == "read":
            dx, config = item[2], item[3]
            if config:
                if dx != 0:
                    failures.append(f"a reconfiguration read on thread {thread} discarded motion {dx}")
                continue
            if dx == 0:
                continue
            droppable = may_drop.get(thread, True)
            if thread in pending:
                old_dx, old_droppable = pending.pop(thread)
                if not old_droppable:
                    failures.append(f"the read of {old_dx} on thread {thread} was never posted")
                    return posted, dropped
                dropped += 1
                droppable = True
            pending[thread] = (dx, droppable)
            may_drop[thread] = False
        else:
            dx, high = item[2], item[3]
            if high != 0 and dx != 0:
                failures.append(f"a motion post carries vertical motion {high} with {dx}")
            if dx == 0:
                # The end-of-motion marker, or a probe: a pause may follow.
                may_drop[thread] = True
                continue
            read = pending.pop(thread, None)
            if read is None or read[0] != dx:
                expected = read[0] if read else "nothing"
                failures.append(f"motion post {dx} on thread {thread} where {expected} was read "
                                "(lost, duplicated or reordered)")
                return posted, dropped
            posted += 1
    for thread, (dx, droppable) in pending.items():
        if droppable:
            dropped += 1
        else:
            failures.append(f"the read of {dx} on thread {thread} was never posted")
    return posted, dropped


def check_samples(samples, failures):
    if len(samples) < 5:
        failures.append(f"only {len(samples)} memory samples")
        return None
    start = samples[0][0]
    span = samples[-1][0] - start
    warm = [s for s in samples if s[0] - start >= 0.2 * span]
    base_rss, base_fds = warm[0][1], warm[0][2]
    top_rss = max(s[1] for s in warm)
    top_fds = max(s[2] for s in warm)
    if top_rss - base_rss >= 1024:
        failures.append(f"resident memory grew by {top_rss - base_rss} kB after warm-up")
    if top_fds != base_fds:
        failures.append(f"open descriptors went from {base_fds} to {top_fds} after warm-up")
    return base_rss, top_rss, base_fds, top_fds, len(warm)


def main():
    if sys.argv[1:2] == ["--number"]:
        print(f"{NUMBERS[sys.argv[2]]:#x}")
        return
    trace, pid, fed_path, samples_path = sys.argv[1:5]
    with open(fed_path) as f:
        fed = [int(x) for x in f.read().split()]
    with open(samples_path) as f:
        samples = [tuple(float(v) if i == 0 else int(v) for i, v in enumerate(line.split()))
                   for line in f if line.strip()]
    failures = []
    items = classify(read_trace(trace, pid))
    reads = [i[2] for i in items if i[0] == "read" and i[2] != 0]
    check_driver(fed, reads, failures)
    posted, dropped = check_delivery(items, failures)
    memory = check_samples(samples, failures)

    print(f"soak: {len(fed)} motions fed, {len(reads)} reads with motion, "
          f"{posted} posted in order, {dropped} dropped after a pause (by design)")
    if memory:
        base_rss, top_rss, base_fds, top_fds, n = memory
        print(f"soak: after warm-up ({n} samples) resident {base_rss} kB -> at most {top_rss} kB, "
              f"descriptors {base_fds} -> at most {top_fds}")
    if posted == 0:
        failures.append("no motion reached the action window")
    for failure in failures:
        print(f"soak: FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
