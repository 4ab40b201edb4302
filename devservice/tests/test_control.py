"""Contract of the control interface, the request log, the faults and the server's own lifetime."""

import http.client
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stub import SERVER, Stub, StubTestCase  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import jpeg  # noqa: E402

ASSETS = "/api/v3/assets"


class ControlTest(StubTestCase):
    def fault(self, **spec):
        spec.setdefault("path", ASSETS)
        return self.stub.control("POST", "fault", spec)

    def test_log_records_what_was_sent(self):
        self.stub.call("PUT", ASSETS + "?b=1&a=%41+x", body=b"\x00\xffbinary", headers={"X-Auth-Token": "t0k"})
        self.stub.call("POST", "/api/v3/tokens", json_body={"email": "a@b"})
        self.stub.control("GET", "state")
        entries = self.stub.requests()
        self.assertEqual([e["path"] for e in entries], [ASSETS, "/api/v3/tokens"], "control calls are not logged")
        first = entries[0]
        self.assertEqual((first["method"], first["query"]), ("PUT", "b=1&a=%41+x"))
        self.assertEqual(first["query_items"], [["b", "1"], ["a", "A x"]])
        self.assertEqual(first["headers"]["x-auth-token"], "t0k")
        self.assertEqual(first["body_base64"], "AP9iaW5hcnk=")
        with open(self.stub.log_path, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual(lines, entries)
        self.assertEqual(self.stub.control("GET", "requests?since=%d" % first["seq"]), entries[1:])
        self.stub.control("DELETE", "requests")
        self.assertEqual(self.stub.requests(), [])

    def test_answers(self):
        rule = self.stub.control("POST", "answer", {"path": "/api/v3/tokens", "method": "POST", "status": 200,
                                                    "json": {"user": {}}, "times": 1,
                                                    "headers": {"Set-Cookie": "a=1; Path=/"}})
        self.assertEqual(rule["kind"], "answer")
        self.assertEqual(self.stub.call("GET", "/api/v3/tokens?email=x").status, 400, "other methods pass through")
        answer = self.stub.call("POST", "/api/v3/tokens", json_body={})
        self.assertEqual((answer.status, answer.json(), answer.header("Set-Cookie")), (200, {"user": {}}, "a=1; Path=/"))
        self.assertEqual(self.stub.call("POST", "/api/v3/tokens", json_body={}).status, 422, "used up after one")
        self.stub.control("POST", "answer", {"path": "/new/", "prefix": True, "status": 201, "body": "hi",
                                             "content_type": "text/plain"})
        self.stub.control("POST", "answer", {"path": "/new/b", "status": 202, "body": "newest wins"})
        self.assertEqual(self.stub.call("GET", "/new/a/b").body, b"hi")
        self.assertEqual((self.stub.call("GET", "/new/b").status, self.stub.call("GET", "/new/b").body),
                         (202, b"newest wins"))
        self.stub.control("POST", "answer", {"path": "/bin", "status": 200, "body_base64": "AP8Kgg=="})
        binary = self.stub.call("GET", "/bin")
        self.assertEqual((binary.body, binary.header("Content-Type")), (b"\x00\xff\n\x82", "application/octet-stream"))
        for bad in ({"status": 200}, {"path": "relative", "status": 200}, {"path": "/x", "status": 99},
                    {"path": "/x", "json": {}, "body": ""}, {"path": "/__control/reset", "status": 200},
                    {"path": "/x", "body": "", "body_base64": ""}, {"path": "/x", "body_base64": "not base64!"}):
            with self.subTest(bad=bad):
                self.assertEqual(self.stub.call("POST", "/__control/answer", json_body=bad).status, 400)
        self.stub.reset()
        self.assertEqual(self.stub.call("GET", "/new/a").status, 404, "a reset removes every rule")

    def test_status_delay_and_malformed_faults(self):
        self.fault(kind="status", status=500, message="boom")
        answer = self.stub.call("GET", ASSETS)
        self.assertEqual((answer.status, answer.json()), (500, {"message": "boom"}))
        self.stub.reset()
        self.fault(kind="delay", delay_ms=400, times=1)
        started = time.monotonic()
        self.assertEqual(self.stub.call("GET", ASSETS).status, 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.4)
        self.stub.reset()
        self.fault(kind="malformed")
        answer = self.stub.call("GET", ASSETS)
        self.assertEqual(answer.status, 200)
        self.assertRaises(ValueError, answer.json)
        for bad in ({"kind": "explode"}, {"kind": "redirect", "count": 0}, {"kind": "delay", "delay_ms": -1},
                    {"kind": "redirect_to"}):
            with self.subTest(bad=bad):
                self.assertEqual(self.stub.call("POST", "/__control/fault", json_body=dict(bad, path=ASSETS)).status,
                                 400)

    def test_wire_faults(self):
        self.fault(kind="drop", times=1)
        self.assertRaises((http.client.RemoteDisconnected, ConnectionError), self.stub.call, "GET", ASSETS)
        self.assertEqual(self.stub.call("GET", ASSETS).status, 200, "the drop was used up")
        self.fault(kind="truncate", times=1)
        connection = self.stub.connection()
        connection.request("GET", ASSETS)
        response = connection.getresponse()
        self.assertRaises(http.client.IncompleteRead, response.read)
        connection.close()
        self.fault(kind="oversized", size=5 * 1024 * 1024 + 7, times=1)
        connection = self.stub.connection()
        connection.request("GET", ASSETS)
        response = connection.getresponse()
        self.assertEqual(int(response.getheader("Content-Length")), 5 * 1024 * 1024 + 7)
        self.assertEqual(len(response.read()), 5 * 1024 * 1024 + 7)
        connection.close()

    def test_trickle_and_empty_faults(self):
        photo = "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg"
        whole = self.stub.call("GET", photo).body
        self.fault(path=photo, kind="trickle", bytes=2000, interval_ms=150, times=1)
        started = time.monotonic()
        trickled = self.stub.call("GET", photo)
        steps = (len(whole) + 1999) // 2000
        self.assertEqual((trickled.status, trickled.body), (200, whole), "the normal answer, only slower")
        self.assertGreaterEqual(time.monotonic() - started, 0.15 * (steps - 1))
        connection = self.stub.connection()
        self.fault(path=photo, kind="trickle", bytes=1, interval_ms=1000, times=1)
        connection.request("GET", photo)
        response = connection.getresponse()
        self.assertEqual(int(response.getheader("Content-Length")), len(whole))
        self.assertEqual(response.read(1), whole[:1])
        connection.close()
        self.fault(path=photo, kind="trickle", bytes=3, interval_ms=1, first_bytes=2, body_base64="AAECAwQF",
                   content_type="image/png", times=1)
        own = self.stub.call("GET", photo)
        self.assertEqual((own.body, own.header("Content-Type")), (bytes(range(6)), "image/png"))
        self.fault(path=photo, kind="empty", times=1)
        empty = self.stub.call("GET", photo)
        self.assertEqual((empty.status, empty.body, empty.header("Content-Type")), (200, b"", "image/jpeg"))
        self.assertEqual(self.stub.call("GET", photo).body, whole, "used up after one")
        for bad in ({"kind": "trickle", "bytes": 0}, {"kind": "trickle", "interval_ms": 0}):
            with self.subTest(bad=bad):
                self.assertEqual(self.stub.call("POST", "/__control/fault", json_body=dict(bad, path=ASSETS)).status,
                                 400)
    def test_huge_image(self):
        photo = "/photos/00000000-0000-4000-8000-000000000001.jpg"
        self.fault(path=photo, kind="huge_image", times=1)
        answer = self.stub.call("GET", photo)
        self.assertEqual((answer.status, answer.header("Content-Type")), (200, "image/jpeg"))
        self.assertLess(len(answer.body), 4096)
        self.assertEqual(jpeg.dimensions(answer.body), (65500, 65500))
        self.fault(path=photo, kind="huge_image", width=30000, height=20000, times=1)
        self.assertEqual(jpeg.dimensions(self.stub.call("GET", photo).body), (30000, 20000))
        self.assertEqual(self.stub.call("POST", "/__control/fault",
                                        json_body={"path": photo, "kind": "huge_image", "width": 0}).status, 400)

    def test_gzip_and_unsized_cut_faults(self):
        photo = "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg"
        whole = self.stub.call("GET", photo).body
        self.fault(path=photo, kind="gzip_bomb", size=64 << 20, times=1)
        bomb = self.stub.call("GET", photo)
        self.assertEqual((bomb.header("Content-Encoding"), bomb.header("Content-Type")), ("gzip", "image/jpeg"))
        self.assertLess(len(bomb.body), 1 << 20)
        unpacked = zlib.decompress(bomb.body, 16 + zlib.MAX_WBITS)
        self.assertEqual(len(unpacked), 64 << 20)
        self.assertEqual(jpeg.dimensions(unpacked), (256, 144))
        # A close reads as a shorter whole reply; a reset as a failed read.
        for reset, expected in ((False, whole[:len(whole) // 2]), (True, None)):
            with self.subTest(reset=reset):
                self.fault(path=photo, kind="cut_unsized", reset=reset, times=1)
                connection = self.stub.connection()
                connection.request("GET", photo)
                response = connection.getresponse()
                self.assertIsNone(response.getheader("Content-Length"))
                try:
                    received = response.read()
                except ConnectionError:
                    received = None
                connection.close()
                self.assertEqual(received, expected)
        self.assertEqual(self.stub.call("GET", photo).body, whole, "used up after one")

    def test_redirects(self):
        self.fault(kind="redirect", count=3, times=1)
        target, bodies = ASSETS + "?page=1", []
        for _ in range(3):
            answer = self.stub.call("GET", target)
            self.assertEqual(answer.status, 302)
            bodies.append(answer.json()["redirect"])
            location = answer.header("Location")
            self.assertTrue(location.startswith(self.stub.base + "/"))
            target = location[len(self.stub.base):]
        self.assertEqual(bodies, [1, 2, 3])
        final = self.stub.call("GET", target)
        self.assertEqual(final.status, 200)
        self.assertIn("assets", final.json())
        self.assertEqual(len(self.stub.requests()), 4)

        self.stub.reset()
        self.fault(kind="redirect_loop")
        for _ in range(2):
            answer = self.stub.call("GET", ASSETS + "?page=2")
            self.assertEqual(answer.header("Location"), self.stub.base + ASSETS)
        self.fault(kind="redirect_to", location="ht!tp://[bad", redirect_status=301)
        answer = self.stub.call("GET", ASSETS)
        self.assertEqual((answer.status, answer.header("Location")), (301, "ht!tp://[bad"))

    def test_unknown_paths_and_methods(self):
        for method, path, status in [("GET", "/api/v3/nothing", 404), ("DELETE", "/api/v3/tokens", 405),
                                     ("GET", "/__control/nothing", 404), ("GET", "/__hop/99/1/x", 404)]:
            with self.subTest(path=path):
                answer = self.stub.call(method, path)
                self.assertEqual(answer.status, status)
                self.assertTrue(answer.json()["message"])


class LifetimeTest(unittest.TestCase):
    def start(self, *arguments):
        process = subprocess.Popen([sys.executable, SERVER, "--port", "0"] + list(arguments),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(self.finish, process)
        port = int(process.stdout.readline().split()[1])
        return process, port

    def finish(self, process):
        if process.poll() is None:
            process.kill()
        process.wait(10)
        process.stdin.close()
        process.stdout.close()

    def test_stops_on_sigterm_with_a_request_hanging(self):
        process, port = self.start()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("POST", "/__control/fault", body=json.dumps({"path": "/x", "kind": "delay",
                                                                        "delay_ms": 600000}))
        connection.getresponse().read()
        hanging = socket.create_connection(("127.0.0.1", port))
        hanging.sendall(b"GET /x HTTP/1.1\r\nHost: a\r\n\r\n")
        time.sleep(0.2)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(10), 0)
        hanging.close()
        connection.close()

    def test_stops_at_the_time_limit_and_when_stdin_closes(self):
        process, _ = self.start("--time-limit", "0.5")
        self.assertEqual(process.wait(10), 0)
        process, _ = self.start("--watch-stdin")
        process.stdin.close()
        self.assertEqual(process.wait(10), 0)

    def test_second_port_serves_the_same_service_over_http(self):
        process = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--second-port", "0", "--watch-stdin"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(self.finish, process)
        lines = [process.stdout.readline().decode().split() for _ in range(3)]
        self.assertEqual([line[0] for line in lines], ["PORT", "SECOND_PORT", "URL"])
        port, second = int(lines[0][1]), int(lines[1][1])
        self.assertNotEqual(port, second)
        first = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        first.request("POST", "/__control/answer", body=json.dumps({"path": "/x", "status": 200, "body": "shared"}))
        first.getresponse().read()
        other = http.client.HTTPConnection("127.0.0.1", second, timeout=10)
        other.request("GET", "/api/v3/assets")
        assets = json.loads(other.getresponse().read())
        self.assertTrue(assets["assets"][0]["url"].startswith("http://127.0.0.1:%d/" % second))
        other.request("GET", "/x")
        self.assertEqual(other.getresponse().read(), b"shared", "one set of rules")
        first.request("GET", "/__control/requests")
        self.assertEqual([r["path"] for r in json.loads(first.getresponse().read())], ["/api/v3/assets", "/x"])
        first.close()
        other.close()

    def test_https_with_the_tests_ca(self):
        import ssl

        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        run = lambda *a: subprocess.run(["openssl"] + list(a), cwd=folder.name, check=True,  # noqa: E731
                                        capture_output=True)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
        with open(os.path.join(folder.name, "ext"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "ext")
        path = lambda name: os.path.join(folder.name, name)  # noqa: E731
        stub = Stub(https=(path("server.pem"), path("server.key"), path("ca.pem")))
        self.addCleanup(stub.stop)
        self.assertTrue(stub.base.startswith("https://"))
        answer = stub.call("GET", ASSETS)
        self.assertEqual(answer.status, 200)
        self.assertTrue(answer.json()["assets"][0]["url"].startswith("https://127.0.0.1:%d/" % stub.port))
        untrusting = http.client.HTTPSConnection("127.0.0.1", stub.port, timeout=10,
                                                 context=ssl.create_default_context())
        self.assertRaises(ssl.SSLError, untrusting.request, "GET", ASSETS)
        untrusting.close()
        self.assertEqual(stub.call("GET", ASSETS).status, 200, "a failed handshake leaves the server serving")


if __name__ == "__main__":
    unittest.main()
