#!/usr/bin/env python3
"""Network link measurements over 127.0.0.1 only: two velnor-headless
processes, the joining side through a proxy that holds each direction for
half the round trip; frames paced at 59.7275 per second.

    bench/net_link.py BUILD HOST_ROM JOIN_ROM [FRAMES]

Prints, per round trip, the input delay chosen, the frame-interval
percentiles of the joining side, the frames that waited, the CPU seconds of
each side against one process running the same two machines with --link and
one running the host's game alone, and the bytes per second on the wire."""
import os, select, socket, subprocess, sys, threading, time

def proxy(listener, host_port, one_way_s, stop):
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", host_port))
    for s in (client, server):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    queues = {client: [], server: []}   # bytes waiting to go to that socket
    peer = {client: server, server: client}
    open_ = {client: True, server: True}
    while not stop.is_set() and (open_[client] or open_[server] or queues[client] or queues[server]):
        readable = [s for s in (client, server) if open_[s]]
        r, _, _ = select.select(readable, [], [], 0.0005)
        now = time.monotonic()
        for s in r:
            data = s.recv(65536)
            if not data:
                open_[s] = False
                continue
            queues[peer[s]].append((now + one_way_s, data))
        for dest, q in queues.items():
            while q and q[0][0] <= now:
                try:
                    dest.sendall(q.pop(0)[1])
                except OSError:
                    q.clear()
        for s in (client, server):
            if not open_[s] and not queues[peer[s]]:
                try:
                    peer[s].shutdown(socket.SHUT_WR)
                except OSError:
                    pass
    client.close()
    server.close()

def run(args):
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p

def cpu(pid_wait):
    _, status, usage = pid_wait
    return usage.ru_utime + usage.ru_stime

def percentiles(values, ps):
    v = sorted(values)
    return [v[min(len(v) - 1, int(p / 100 * len(v)))] for p in ps]

def main():
    build, host_rom, join_rom = sys.argv[1:4]
    frames = sys.argv[4] if len(sys.argv) > 4 else "1200"
    exe = os.path.join(build, "velnor-headless")
    common = ["--frames", frames, "--bench"]
    t = time.monotonic()
    p = subprocess.Popen([exe] + common + [host_rom], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    alone = cpu(os.wait4(p.pid, 0))
    p = subprocess.Popen([exe] + common + ["--link", join_rom, host_rom], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    linked = cpu(os.wait4(p.pid, 0))
    print(f"one process, {frames} frames unpaced: host game alone {alone:.2f} s CPU, both machines with --link {linked:.2f} s CPU")
    print("rtt_ms delay p50_ms p90_ms p99_ms max_ms waits host_cpu_s join_cpu_s bytes_per_s_each_way")
    for rtt in (0, 20, 50, 100):
        host = run([exe, "--net-host", "127.0.0.1:0", "--realtime"] + common + [host_rom])
        port = int(host.stdout.readline().split()[1])
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        stop = threading.Event()
        th = threading.Thread(target=proxy, args=(listener, port, rtt / 2000.0, stop))
        th.start()
        log = f"/tmp/velnor-net-bench-{os.getpid()}.log"
        start = time.monotonic()
        join = run([exe, "--net-join", f"127.0.0.1:{listener.getsockname()[1]}", "--realtime",
                    "--frame-log", log] + common + [join_rom])
        join_cpu = cpu(os.wait4(join.pid, 0))
        seconds = time.monotonic() - start
        host_cpu = cpu(os.wait4(host.pid, 0))
        stop.set()
        th.join()
        listener.close()
        err = join.stderr.read().decode()
        link = [l for l in err.splitlines() if l.startswith("link:")][0]
        fields = dict(kv.split("=") for kv in link.split()[1:])
        starts = [int(l.split()[0]) for l in open(log)]
        os.unlink(log)
        gaps = [(b - a) / 1e6 for a, b in zip(starts, starts[1:])]
        p50, p90, p99 = percentiles(gaps, (50, 90, 99))
        rate = int(fields["sent"]) / seconds
        print(f"{rtt} {fields['delay']} {p50:.2f} {p90:.2f} {p99:.2f} {max(gaps):.2f} {fields['waits']} "
              f"{host_cpu:.2f} {join_cpu:.2f} {rate:.0f}")

main()
