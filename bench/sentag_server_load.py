#!/usr/bin/env python3
"""Load test of sentag's server mode, on the loopback address only.

    bench/sentag_server_load.py SENTAG RESOURCES [--clients 100] [--documents 10000]
                                [--options "-tag -sent S"] [--corpus DIR]

Makes a set of small documents from English sentences of the corpus, gets
the one-process output of `sentag OPTIONS RESOURCES DOC` for each, then
sends the documents (the options on an options line) from CLIENTS
concurrent clients, DOCUMENTS in all:
  1. straight to one sentag server;
  2. through HAProxy (examples/haproxy/sentag.cfg, rewritten to free ports)
     to three sentag servers.
Every answer must be complete and byte-identical to the one-process output;
no server may have zombie children afterwards. Prints throughput and the
latency percentiles p50 and p99. Bounded: every connection has a timeout,
and the run stops after DOCUMENTS documents.
"""
import argparse
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def corpus_sentences(corpus, limit):
    out = []
    for name in sorted(glob.glob(os.path.join(corpus, "*.conllu"))):
        with open(name, encoding="utf-8") as f:
            for line in f:
                if line.startswith("# text = "):
                    out.append(line[9:].strip())
                    if len(out) >= limit:
                        return out
    return out


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def make_documents(sentences, count, per_document):
    docs = []
    for i in range(count):
        chunk = sentences[i * per_document:(i + 1) * per_document]
        paragraphs = "".join("<P>%s</P>\n" % escape(s) for s in chunk)
        docs.append(("<?xml version=\"1.0\"?>\n<DOC>\n%s</DOC>\n" % paragraphs).encode())
    return docs


def wait_for_port(port, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def ask(port, options, document, timeout=60.0):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(("# %s\n" % options).encode() + document)
        s.shutdown(socket.SHUT_WR)
        parts = []
        while True:
            data = s.recv(65536)
            if not data:
                break
            parts.append(data)
    return b"".join(parts)


def zombies_of(pid):
    count = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if fields[0] == "Z" and int(fields[1]) == pid:
            count += 1
    return count


def run_load(port, options, documents, expected, clients, total):
    latencies, failures = [], []
    lock = threading.Lock()
    next_index = [0]

    def worker():
        while True:
            with lock:
                i = next_index[0]
                if i >= total:
                    return
                next_index[0] += 1
            k = i % len(documents)
            start = time.perf_counter()
            try:
                answer = ask(port, options, documents[k])
            except OSError as e:
                answer = ("error: %s" % e).encode()
            elapsed = time.perf_counter() - start
            with lock:
                latencies.append(elapsed)
                if answer != expected[k]:
                    failures.append((k, answer[:80]))

    threads = [threading.Thread(target=worker) for _ in range(clients)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.perf_counter() - start
    latencies.sort()
    pick = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))]
    return wall, pick(0.50), pick(0.99), failures


def start_server(sentag, resources, port, log):
    return subprocess.Popen([sentag, "-server", str(port), "-bind", "127.0.0.1", resources],
                            stdout=log, stderr=log)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("sentag")
    p.add_argument("resources")
    p.add_argument("--clients", type=int, default=100)
    p.add_argument("--documents", type=int, default=10000)
    p.add_argument("--variants", type=int, default=50)
    p.add_argument("--options", default="-tag -sent S")
    p.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus", "en_ewt"))
    a = p.parse_args()
    if not shutil.which("haproxy"):
        sys.exit("haproxy is not installed (tools/install-deps.sh installs it)")

    work = tempfile.mkdtemp(prefix="sentag_load_")
    procs = []
    try:
        sentences = corpus_sentences(a.corpus, a.variants * 8)
        if len(sentences) < a.variants * 8:
            sys.exit("not enough sentences in %s" % a.corpus)
        documents = make_documents(sentences, a.variants, 8)
        expected = []
        for i, doc in enumerate(documents):
            path = os.path.join(work, "doc%d.xml" % i)
            with open(path, "wb") as f:
                f.write(doc)
            run = subprocess.run([a.sentag] + a.options.split() + [a.resources, path],
                                 capture_output=True, check=True)
            expected.append(run.stdout)

        log = open(os.path.join(work, "servers.log"), "wb")
        results = []

        port = free_port()
        single = start_server(a.sentag, a.resources, port, log)
        procs.append(single)
        if not wait_for_port(port):
            sys.exit("the server did not start")
        results.append(("one server", run_load(port, a.options, documents, expected,
                                               a.clients, a.documents), [single]))

        ports = [free_port() for _ in range(3)]
        servers = [start_server(a.sentag, a.resources, q, log) for q in ports]
        procs += servers
        front = free_port()
        with open(os.path.join(ROOT, "examples", "haproxy", "sentag.cfg")) as f:
            cfg = f.read()
        cfg = cfg.replace("127.0.0.1:7000", "127.0.0.1:%d" % front)
        for old, new in zip(("7001", "7002", "7003"), ports):
            cfg = cfg.replace("127.0.0.1:%s" % old, "127.0.0.1:%d" % new)
        cfg_path = os.path.join(work, "haproxy.cfg")
        with open(cfg_path, "w") as f:
            f.write(cfg)
        haproxy = subprocess.Popen(["haproxy", "-f", cfg_path], stdout=log, stderr=log)
        procs.append(haproxy)
        if not all(wait_for_port(q) for q in ports + [front]):
            sys.exit("HAProxy or the servers did not start")
        results.append(("HAProxy, 3 servers", run_load(front, a.options, documents, expected,
                                                       a.clients, a.documents), servers))

        time.sleep(0.5)
        ok = True
        print("%-20s %10s %12s %9s %9s %9s %8s" %
              ("setup", "documents", "docs/s", "p50 ms", "p99 ms", "failures", "zombies"))
        for name, (wall, p50, p99, failures), servers_used in results:
            zombies = sum(zombies_of(s.pid) for s in servers_used)
            ok = ok and not failures and zombies == 0
            print("%-20s %10d %12.0f %9.1f %9.1f %9d %8d" %
                  (name, a.documents, a.documents / wall, p50 * 1000, p99 * 1000,
                   len(failures), zombies))
        for name, (wall, p50, p99, failures), _ in results:
            for k, start in failures[:3]:
                print("%s: document %d answered %r" % (name, k, start))
        return 0 if ok else 1
    finally:
        for proc in procs:
            proc.terminate()
        for proc in procs:
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
