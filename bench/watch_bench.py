#!/usr/bin/env python3
"""Benchmarks of `fileprobe --watch` (figures in bench/README.md).

Usage: bench/watch_bench.py FILEPROBE CORPUS_FOLDER [latency|burst|tree]...

  latency  The first 1,000 files of the corpus's 100 MB subset (corpus-100m/, in path order,
           again from the start when it holds fewer) copied into a watched folder at 100 per
           second; for each, the time from the copy's close to the first output line naming it.
           Median and 99th percentile for `fileprobe --watch --super` with Vorlin-1000.dat, and
           for the do-it-yourself pipeline `inotifywait -m -r -e close_write,moved_to
           --format '%w%f' DIR | stdbuf -oL yara -p 1 --scan-list RULES /dev/stdin` with the same
           strings (rules-1000-wide.yar, plus one rule that every file satisfies, so that each
           file gives a line).
  burst    10,000 files of 16 KiB (slices of the subset) unpacked at once with `tar -x` into a
           watched folder: the time until every one is reported, the queue overflows, and the
           time of `fileprobe -j J` on the same files afterwards.
  tree     A tree of 20,000 folders: the time until the watch is set up, its memory (VmHWM) and
           the processor time (utime + stime in /proc/PID/stat) over 60 idle seconds.

Every fileprobe runs with --all (a line for each file) and a cache folder of the run's own.
"""
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def percentile(values, fraction):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(fraction * len(ordered) + 0.5)) - 1))
    return ordered[index]


class LineTimes:
    """Reads a process's lines as they come and keeps the first time each path is named."""

    def __init__(self, stream, path_of):
        self.first = {}
        self.lines = 0
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.path_of = path_of
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for raw in stream:
            now = time.monotonic_ns()
            path = self.path_of(raw.decode(errors="replace").rstrip("\n"))
            with self.lock:
                self.lines += 1
                if path is not None and path not in self.first:
                    self.first[path] = now
                    self.changed.notify_all()

    def wait_for(self, count, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while len(self.first) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.changed.wait(left)
        return True


def fileprobe_path(line):
    # "PATH: Found ...", "PATH: OK", "PATH: Suspicious ..."
    for word in (": Found ", ": Suspicious ", ": OK"):
        at = line.rfind(word)
        if at > 0:
            return line[:at]
    return None


def yara_path(line):
    # "RULE PATH"
    parts = line.split(" ", 1)
    return parts[1] if len(parts) == 2 else None


def wait_for_stderr(process, text, timeout=60):
    seen = b""
    deadline = time.monotonic() + timeout
    while text.encode() not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([process.stderr], [], [], left)[0]:
            raise RuntimeError("no '%s' from the watch: %r" % (text, seen))
        chunk = os.read(process.stderr.fileno(), 65536)
        if not chunk:
            raise RuntimeError("the watch ended: %r" % seen)
        seen += chunk
    return seen


def subset_files(corpus):
    subset = os.path.join(corpus, "corpus-100m")
    files = []
    for folder, _, names in os.walk(subset):
        for name in names:
            files.append(os.path.join(folder, name))
    return sorted(files)


def copy_at_rate(sources, target, count, per_second, closes):
    start = time.monotonic()
    for index in range(count):
        due = start + index / per_second
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        source = sources[index % len(sources)]
        path = os.path.join(target, "f%04d%s" % (index, os.path.splitext(source)[1]))
        with open(source, "rb") as reader, open(path, "wb") as writer:
            shutil.copyfileobj(reader, writer, 1 << 20)
        closes[path] = time.monotonic_ns()


def latency_run(name, command, path_of, watched, sources, count, env, ready):
    closes = {}
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                               shell=isinstance(command, str), start_new_session=True)
    try:
        ready(process)
        times = LineTimes(process.stdout, path_of)
        copy_at_rate(sources, watched, count, 100, closes)
        if not times.wait_for(count, 300):
            print("  %s: only %d of %d files reported" % (name, len(times.first), count))
        latencies = [(times.first[p] - closes[p]) / 1e6 for p in closes if p in times.first]
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait()
    print("  %-34s median %7.1f ms   99th %7.1f ms   max %7.1f ms   (%d files)" %
          (name, statistics.median(latencies), percentile(latencies, 0.99), max(latencies),
           len(latencies)))


def latency(fileprobe, corpus, work, env):
    sources = subset_files(corpus)
    database = os.path.join(corpus, "signatures", "Vorlin-1000.dat")
    rules = os.path.join(work, "rules.yar")
    with open(os.path.join(corpus, "signatures", "rules-1000-wide.yar")) as wide, \
            open(rules, "w") as out:
        out.write(wide.read())
        out.write("\nrule every_file { condition: true }\n")
    print("latency: 1,000 files of corpus-100m copied in at 100 per second")
    watched = os.path.join(work, "latency-fileprobe")
    os.mkdir(watched)
    latency_run("fileprobe --watch --super", [fileprobe, "--database", database, "--watch",
                "--super", "--all", watched], fileprobe_path, watched, sources, 1000, env,
                lambda p: wait_for_stderr(p, "watching"))
    watched = os.path.join(work, "latency-yara")
    os.mkdir(watched)
    pipeline = ("inotifywait -m -r -e close_write,moved_to --format '%%w%%f' '%s' | "
                "stdbuf -oL yara -p 1 --scan-list '%s' /dev/stdin" % (watched, rules))
    latency_run("inotifywait | yara -p 1", pipeline, yara_path, watched, sources, 1000, env,
                lambda p: wait_for_stderr(p, "Watches established"))


def burst(fileprobe, corpus, work, env, jobs):
    print("burst: 10,000 files of 16 KiB unpacked at once with tar -x")
    sources = subset_files(corpus)
    staging = os.path.join(work, "burst-staging")
    os.mkdir(staging)
    block = b""
    for source in sources:
        with open(source, "rb") as reader:
            block += reader.read(1 << 20)
        if len(block) >= 10000 * 4096:
            break
    for index in range(10000):
        folder = os.path.join(staging, "d%02d" % (index // 500))
        os.makedirs(folder, exist_ok=True)
        offset = (index * 16384) % max(1, len(block) - 16384)
        with open(os.path.join(folder, "f%05d.dll" % index), "wb") as writer:
            writer.write(block[offset:offset + 16384])
    archive = os.path.join(work, "burst.tar")
    subprocess.run(["tar", "-cf", archive, "-C", staging, "."], check=True)
    database = os.path.join(corpus, "signatures", "Vorlin-1000.dat")
    watched = os.path.join(work, "burst")
    os.mkdir(watched)
    process = subprocess.Popen([fileprobe, "--database", database, "--watch", "--super", "--all",
                                "-j", str(jobs), watched], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    wait_for_stderr(process, "watching")
    times = LineTimes(process.stdout, fileprobe_path)
    started = time.monotonic()
    subprocess.run(["tar", "-xf", archive, "-C", watched], check=True)
    complete = times.wait_for(10000, 600)
    watch_seconds = time.monotonic() - started
    process.send_signal(signal.SIGTERM)
    _, err = process.communicate()
    overflows = [l for l in err.decode().splitlines() if l.startswith("Event queue overflows:")]
    started = time.monotonic()
    subprocess.run([fileprobe, "--database", database, "--super", "--all", "-j", str(jobs),
                    watched], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    search_seconds = time.monotonic() - started
    print("  watch: %d of 10,000 files reported in %.2f s (%s)" %
          (len(times.first), watch_seconds, overflows[0] if overflows else "no summary"))
    print("  fileprobe -j %d afterwards: %.2f s; ratio %.2f%s" %
          (jobs, search_seconds, watch_seconds / search_seconds, "" if complete else
           " (INCOMPLETE)"))


def tree(fileprobe, corpus, work, env):
    print("tree: 20,000 folders")
    root = os.path.join(work, "tree")
    for top in range(20):
        for middle in range(20):
            for leaf in range(49):
                os.makedirs(os.path.join(root, "t%02d" % top, "m%02d" % middle, "l%02d" % leaf))
    count = sum(len(d) for _, d, _ in os.walk(root)) + 1
    database = os.path.join(corpus, "signatures", "Vorlin-1000.dat")
    started = time.monotonic()
    process = subprocess.Popen([fileprobe, "--database", database, "--watch", "--super", root],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    wait_for_stderr(process, "watching")
    setup = time.monotonic() - started
    status = open("/proc/%d/status" % process.pid).read()
    peak = [l for l in status.splitlines() if l.startswith("VmHWM")][0].split()[1]

    def ticks():
        fields = open("/proc/%d/stat" % process.pid).read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime

    before = ticks()
    time.sleep(60)
    idle = ticks() - before
    process.send_signal(signal.SIGTERM)
    process.communicate()
    print("  %d folders: set up in %.2f s (start-up and database load included), peak memory "
          "%.1f MB, %d ticks (1/%d s) over 60 idle seconds" %
          (count, setup, int(peak) / 1024, idle, CLOCK_TICKS))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    fileprobe, corpus = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    wanted = sys.argv[3:] or ["latency", "burst", "tree"]
    with tempfile.TemporaryDirectory(prefix="vorlin-watch-bench-") as work:
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))
        # Warm the cache with the database, as a watch left running would have it.
        subprocess.run([fileprobe, "--database",
                        os.path.join(corpus, "signatures", "Vorlin-1000.dat"), "--super",
                        os.path.join(corpus, "small")], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for name in wanted:
            if name == "latency":
                latency(fileprobe, corpus, work, env)
            elif name == "burst":
                burst(fileprobe, corpus, work, env, os.cpu_count() or 1)
            elif name == "tree":
                tree(fileprobe, corpus, work, env)
            else:
                sys.exit("unknown benchmark " + name)


if __name__ == "__main__":
    main()
