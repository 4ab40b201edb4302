"""Starts the stand-in for a test and talks to it over plain HTTP(S) from the standard library."""

import http.client
import json
import os
import ssl
import subprocess
import sys
import tempfile
import unittest

SERVER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server.py")


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # list of (name, value)
        self.body = body

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def header_all(self, name):
        return [value for key, value in self.headers if key.lower() == name.lower()]

    def json(self):
        return json.loads(self.body.decode("utf-8"))


class Stub:
    def __init__(self, *extra, https=None):
        self.dir = tempfile.TemporaryDirectory(prefix="panorell-devservice-test.")
        self.log_path = os.path.join(self.dir.name, "requests.jsonl")
        self.https = https  # (certificate, key, ca) or None
        arguments = [sys.executable, SERVER, "--port", "0", "--log", self.log_path, "--time-limit", "600",
                     "--watch-stdin"] + list(extra)
        if https:
            arguments += ["--https", "--cert", https[0], "--key", https[1]]
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode().strip()
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError("the stand-in printed %r" % line)
        self.port = int(line.split()[1])
        self.base = "%s://127.0.0.1:%d" % ("https" if https else "http", self.port)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                stream.close()
        self.dir.cleanup()

    def connection(self, timeout=20):
        if self.https:
            context = ssl.create_default_context(cafile=self.https[2])
            return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=timeout, context=context)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def call(self, method, target, body=None, headers=None, json_body=None, timeout=20):
        if json_body is not None:
            body = json.dumps(json_body).encode("utf-8")
        if isinstance(body, str):
            body = body.encode("utf-8")
        connection = self.connection(timeout)
        try:
            all_headers = {"Content-Type": "application/json"}
            all_headers.update(headers or {})
            connection.request(method, target, body=body, headers=all_headers)
            response = connection.getresponse()
            return Answer(response.status, response.getheaders(), response.read())
        finally:
            connection.close()

    def control(self, method, command, body=None):
        answer = self.call(method, "/__control/" + command, json_body=body)
        if answer.status != 200:
            raise AssertionError("control %s %s: %d %s" % (method, command, answer.status, answer.body))
        return answer.json() if answer.header("Content-Type").startswith("application/json") else answer.body

    def requests(self, path=None):
        return [r for r in self.control("GET", "requests") if path is None or r["path"] == path]

    def reset(self):
        self.control("POST", "reset")


class StubTestCase(unittest.TestCase):
    """One stand-in for the whole class, reset before each test."""

    @classmethod
    def setUpClass(cls):
        cls.stub = Stub()

    @classmethod
    def tearDownClass(cls):
        cls.stub.stop()

    def setUp(self):
        self.stub.reset()
