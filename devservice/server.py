#!/usr/bin/env python3
"""The stand-in of the photo service, for tests and local runs.

    server.py --port 0 [--second-port 0] [--https --cert C --key K] [--data DIR] [--log FILE] [--time-limit S]
              [--cache DIR] [--signing-key KEY] [--guest-email E --guest-password P] [--state FILE]
              [--watch-stdin]

It listens on 127.0.0.1 and prints "PORT <n>" as the first line of its standard output. It ends on
SIGTERM or SIGINT, when the time limit has passed, and (with --watch-stdin) when its standard input
closes, so a test that dies cannot leave it running. README.md beside this file lists what it serves.
"""

import argparse
import json
import os
import re
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import api  # noqa: E402
import calendar_page  # noqa: E402
import control  # noqa: E402
import media  # noqa: E402
import pages  # noqa: E402
import updates  # noqa: E402
from exchange import Reply, Request, message_reply  # noqa: E402
from rules import DROP, HOP_PREFIX, Rules  # noqa: E402
from service_state import ServiceState  # noqa: E402

MAX_REQUEST_BODY = 16 * 1024 * 1024
CONTROL_PREFIX = "/__control/"


class RequestLog:
    """Every service request, in arrival order, in memory and as JSON lines in a file."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.entries = []
        self.seq = 0
        self.path = path
        self.file = open(path, "w", encoding="utf-8") if path else None

    def add(self, request):
        with self.lock:
            self.seq += 1
            entry = request.log_entry(self.seq, time.time())
            self.entries.append(entry)
            if self.file:
                self.file.write(json.dumps(entry, sort_keys=True) + "\n")
                self.file.flush()
            return entry

    def since(self, seq):
        with self.lock:
            return [e for e in self.entries if e["seq"] > seq]

    def clear(self):
        with self.lock:
            self.entries = []
            if self.file:
                self.file.seek(0)
                self.file.truncate()
                self.file.flush()


class Router:
    def __init__(self):
        self.routes = []

    def add(self, methods, pattern, func):
        self.routes.append((set(methods), re.compile(pattern), func))

    def dispatch(self, request):
        allowed = set()
        method = "GET" if request.method == "HEAD" else request.method
        for methods, regex, func in self.routes:
            match = regex.fullmatch(request.path)
            if not match:
                continue
            if method in methods:
                return func(request, **match.groupdict())
            allowed |= methods
        if allowed:
            return message_reply(405, "Method not allowed").add_header("Allow", ", ".join(sorted(allowed)))
        return message_reply(404, "Not found")


class Service:
    def __init__(self, options):
        self.options = options
        self.scheme = "https" if options.https else "http"
        self.stopping = threading.Event()
        self.state = ServiceState(options.data, options.guest_email, options.guest_password, options.state)
        self.state.load()
        self.rules = Rules(self.stopping)
        self.log = RequestLog(options.log)
        self.router = Router()
        self.extras = {}
        api.register(self)
        pages.register(self)
        media.register(self)
        calendar_page.register(self)
        updates.register(self)

    def reset(self):
        self.state.reset()
        self.rules.clear()
        self.log.clear()
        for extra in self.extras.values():
            reset = getattr(extra, "reset", None)
            if reset:
                reset()

    def handle(self, request):
        try:
            return self._handle(request)
        finally:
            self.state.save()

    def _handle(self, request):
        if request.path.startswith(CONTROL_PREFIX):
            return control.handle(self, request)
        self.log.add(request)
        if request.path.startswith(HOP_PREFIX):
            return self.hop(request)
        rule = self.rules.take(request)
        if rule:
            return self.rules.apply(rule, request, lambda: self.router.dispatch(request))
        return self.router.dispatch(request)

    def hop(self, request):
        parts = request.path[len(HOP_PREFIX):].split("/", 2)
        rule = self.rules.rule(int(parts[0])) if len(parts) == 3 and parts[0].isdigit() else None
        if not rule or not parts[1].isdigit():
            return message_reply(404, "Not found")
        original = "/" + parts[2]

        def normal():
            request.path = original
            return self.router.dispatch(request)

        return self.rules.hop(rule, request, original, int(parts[1]), normal)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PanorellDevService/1.0"
    # Idle keep-alive connections end after this long, so no thread waits forever on a silent peer.
    timeout = 60

    def setup(self):
        context = self.server.ssl_context
        if context:
            self.request.settimeout(10)
            self.request = context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, fmt, *args):
        if self.server.service.options.verbose:
            sys.stderr.write("devservice: " + (fmt % args) + "\n")

    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            total = 0
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                total += size
                if total > MAX_REQUEST_BODY:
                    return None
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_REQUEST_BODY:
            return None
        return self.rfile.read(length) if length > 0 else b""

    def _serve(self):
        service = self.server.service
        body = self._read_body()
        if body is None:
            self.close_connection = True
            self._write(message_reply(413, "Request body too large"))
            return
        request = Request(self.command, self.path, self.headers.items(), body, self.server.scheme,
                          self.server.server_address[1])
        try:
            reply = service.handle(request)
        except Exception as error:  # a fault of the stand-in itself: answer it, keep serving
            sys.stderr.write("devservice: %s %s failed: %r\n" % (self.command, self.path, error))
            reply = message_reply(500, "Internal error of the stand-in: %s" % error)
        if reply is DROP:
            self._hang_up()
            return
        self._write(reply)

    def _hang_up(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _write(self, reply):
        self.send_response(reply.status)
        size = reply.stream_size if reply.stream_size is not None else len(reply.body)
        for name, value in reply.headers:
            self.send_header(name, value)
        if not reply.unsized:
            self.send_header("Content-Length", str(size))
        if self.close_connection or reply.truncate:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if reply.stream_size is not None:
            piece = b"x" * 65536
            left = size
            while left > 0 and not self.server.service.stopping.is_set():
                self.wfile.write(piece[:min(left, len(piece))])
                left -= len(piece)
            return
        if reply.trickle:
            step, pause, first = reply.trickle
            stopping = self.server.service.stopping
            if first:
                self.wfile.write(reply.body[:first])
                self.wfile.flush()
            for start in range(first, len(reply.body), step):
                if start and stopping.wait(pause):
                    break
                self.wfile.write(reply.body[start:start + step])
                self.wfile.flush()
            return
        if reply.truncate:
            self.wfile.write(reply.body[:len(reply.body) // 2])
            self.wfile.flush()
            if reply.stall_seconds:
                self.server.service.stopping.wait(reply.stall_seconds)
            if reply.reset:
                # A zero linger turns the close into a reset.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.close_connection = True
                self.connection.close()
            else:
                self._hang_up()
            return
        self.wfile.write(reply.body)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = _serve


class Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, service, context, port):
        self.service = service
        self.ssl_context = context
        self.scheme = "https" if context else "http"
        super().__init__(("127.0.0.1", port), Handler)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        # Peers that hang up or fail the TLS handshake (a test of certificate checks does) are routine.
        if isinstance(error, (ConnectionError, ssl.SSLError, socket.timeout, OSError)):
            return
        super().handle_error(request, client_address)


def parse_options(argv):
    parser = argparse.ArgumentParser(description="Stand-in of the photo service")
    parser.add_argument("--port", type=int, default=38080, help="port on 127.0.0.1; 0 picks a free one")
    parser.add_argument("--second-port", type=int, default=None,
                        help="also serve the same service over plain HTTP on this port of 127.0.0.1; 0 picks one")
    parser.add_argument("--https", action="store_true", help="serve HTTPS with --cert and --key")
    parser.add_argument("--cert", help="certificate chain (PEM) for --https")
    parser.add_argument("--key", help="private key (PEM) for --https")
    parser.add_argument("--data", default=os.path.join(HERE, "data"), help="seed data folder")
    parser.add_argument("--log", help="file that receives every request as one JSON line")
    parser.add_argument("--time-limit", type=float, default=3600.0,
                        help="seconds after which the server stops by itself; 0 for none")
    parser.add_argument("--cache", default=None, help="folder for generated photos and the update package")
    parser.add_argument("--signing-key", help="Ed25519 private key (PEM) that signs the update package")
    parser.add_argument("--guest-email", help="e-mail address of the guest account (the client's build value)")
    parser.add_argument("--guest-password", help="password of the guest account (the client's build value)")
    parser.add_argument("--state", help="file that keeps accounts, tokens and sessions across runs")
    parser.add_argument("--watch-stdin", action="store_true", help="stop when standard input closes")
    parser.add_argument("--verbose", action="store_true", help="write one line per request to stderr")
    options = parser.parse_args(argv)
    if options.https and not (options.cert and options.key):
        parser.error("--https needs --cert and --key")
    if options.cache is None:
        import tempfile

        options.cache = os.path.join(tempfile.gettempdir(), "panorell-devservice-cache")
    return options


def main(argv=None):
    options = parse_options(sys.argv[1:] if argv is None else argv)
    context = None
    if options.https:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
    service = Service(options)
    servers = [Server(service, context, options.port)]
    if options.second_port is not None:
        servers.append(Server(service, None, options.second_port))
    done = threading.Event()

    def stop(*_):
        # Set from a thread of its own: the main thread may hold the event's lock when the signal lands.
        threading.Thread(target=done.set).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if options.watch_stdin:
        def watch():
            # The raw descriptor, not sys.stdin: a buffered reader still blocked at exit aborts the interpreter.
            while os.read(0, 4096):
                pass
            done.set()

        threading.Thread(target=watch, daemon=True).start()

    for server in servers:
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    sys.stdout.write("PORT %d\n" % servers[0].server_address[1])
    if len(servers) > 1:
        sys.stdout.write("SECOND_PORT %d\n" % servers[1].server_address[1])
    sys.stdout.write("URL %s://127.0.0.1:%d\n" % (service.scheme, servers[0].server_address[1]))
    sys.stdout.flush()
    done.wait(options.time_limit if options.time_limit > 0 else None)
    service.stopping.set()
    with service.state.push_changed:
        service.state.push_changed.notify_all()
    for server in servers:
        server.shutdown()
        server.server_close()
    for extra in service.extras.values():
        extra.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
