"""Answers and faults that a test puts on a path through the control interface."""

import base64
import itertools
import json
import threading
import urllib.parse
import zlib

import jpeg
from exchange import Reply, json_reply, redirect_reply

FAULT_KINDS = ("status", "delay", "drop", "redirect", "redirect_loop", "redirect_to", "malformed", "oversized",
               "truncate", "trickle", "empty", "huge_image", "gzip_bomb", "cut_unsized")

# The reply to a request whose connection is to be closed without an answer.
DROP = object()

HOP_PREFIX = "/__hop/"


class Rule:
    def __init__(self, rule_id, spec, kind):
        self.id = rule_id
        self.spec = spec
        self.kind = kind  # "answer" or one of FAULT_KINDS
        self.method = spec.get("method", "*").upper()
        self.path = spec["path"]
        self.prefix = bool(spec.get("prefix", False))
        self.times = spec.get("times")
        self.hits = 0

    def matches(self, request):
        if self.times is not None and self.hits >= self.times:
            return False
        if self.method != "*" and self.method != request.method:
            return False
        return request.path.startswith(self.path) if self.prefix else request.path == self.path

    def describe(self):
        return dict(self.spec, id=self.id, kind=self.kind, hits=self.hits)


def _int(spec, key, default, low, high):
    value = spec.get(key, default)
    if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
        raise ValueError("%s must be a whole number from %d to %d" % (key, low, high))
    return value


def _check_base64_body(spec):
    if "body_base64" in spec:
        try:
            base64.b64decode(spec["body_base64"], validate=True)
        except (TypeError, ValueError):
            raise ValueError("body_base64 is base64 text")


def validate(spec, kind):
    if not isinstance(spec, dict):
        raise ValueError("a rule is a JSON object")
    path = spec.get("path")
    if not isinstance(path, str) or not path.startswith("/") or path.startswith("/__control/"):
        raise ValueError("path must be a service path starting with /")
    if "times" in spec:
        _int(spec, "times", 1, 1, 1000000)
    if kind == "answer":
        _int(spec, "status", 200, 100, 599)
        if sum(key in spec for key in ("json", "body", "body_base64")) > 1:
            raise ValueError("give one of json, body and body_base64")
        if "body" in spec and not isinstance(spec["body"], str):
            raise ValueError("body is text")
        _check_base64_body(spec)
        headers = spec.get("headers", {})
        if not isinstance(headers, (dict, list)):
            raise ValueError("headers is an object or a list of [name, value] pairs")
        return
    if kind not in FAULT_KINDS:
        raise ValueError("kind must be one of " + ", ".join(FAULT_KINDS))
    if kind == "status":
        _int(spec, "status", 500, 100, 599)
    if kind in ("delay", "truncate"):
        _int(spec, "delay_ms", 0 if kind == "truncate" else 1000, 0, 3600000)
    if kind == "redirect":
        _int(spec, "count", 1, 1, 1000)
    if kind in ("redirect", "redirect_loop", "redirect_to"):
        _int(spec, "redirect_status", 302, 300, 399)
    if kind == "redirect_to" and not isinstance(spec.get("location"), str):
        raise ValueError("redirect_to needs a location")
    if kind == "oversized":
        _int(spec, "size", 32 * 1024 * 1024, 1, 1 << 34)
        if not isinstance(spec.get("content_type", ""), str):
            raise ValueError("content_type must be a text")
    if kind == "trickle":
        _int(spec, "interval_ms", 1000, 1, 3600000)
        _int(spec, "bytes", 1, 1, 1 << 20)
        _int(spec, "first_bytes", 0, 0, 1 << 30)
        _check_base64_body(spec)
    if kind == "huge_image":
        _int(spec, "width", 65500, 1, 65535)
        _int(spec, "height", 65500, 1, 65535)
    if kind == "gzip_bomb":
        _int(spec, "size", 6 << 30, 1, 1 << 34)
    if kind == "cut_unsized" and not isinstance(spec.get("reset", False), bool):
        raise ValueError("reset is true or false")


_bombs = {}
_bombs_lock = threading.Lock()


def gzip_bomb(size):
    """A small picture followed by zeros up to `size` bytes, gzip-compressed: about a thousandth of
    `size` on the wire. Made once per size and kept, since a large one takes seconds to compress."""
    with _bombs_lock:
        if size not in _bombs:
            packer = zlib.compressobj(9, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
            picture = jpeg.claiming_size(256, 144)[:size]
            parts = [packer.compress(picture)]
            zeros = bytes(1 << 20)
            left = size - len(picture)
            while left > 0:
                parts.append(packer.compress(zeros[:min(left, len(zeros))]))
                left -= len(zeros)
            parts.append(packer.flush())
            _bombs[size] = b"".join(parts)
        return _bombs[size]


def _headers(spec):
    headers = spec.get("headers", {})
    return list(headers.items()) if isinstance(headers, dict) else [tuple(pair) for pair in headers]


class Rules:
    def __init__(self, stopping):
        self.lock = threading.Lock()
        self.stopping = stopping
        self.ids = itertools.count(1)
        self.active = []
        self.by_id = {}

    def clear(self):
        with self.lock:
            self.active = []
            self.by_id = {}

    def add(self, spec, kind):
        validate(spec, kind)
        with self.lock:
            rule = Rule(next(self.ids), spec, kind)
            self.active.append(rule)
            self.by_id[rule.id] = rule
            return rule

    def describe(self):
        with self.lock:
            return [rule.describe() for rule in self.active]

    def take(self, request):
        """The newest rule that matches the request, counted as used; None when none does."""
        with self.lock:
            for rule in reversed(self.active):
                if rule.matches(request):
                    rule.hits += 1
                    return rule
            return None

    def rule(self, rule_id):
        with self.lock:
            return self.by_id.get(rule_id)

    def apply(self, rule, request, normal):
        """The reply for a request that `rule` caught; `normal()` gives the answer without the rule."""
        spec = rule.spec
        kind = rule.kind
        if kind == "answer":
            if "json" in spec:
                reply = json_reply(spec["json"], spec.get("status", 200), _headers(spec))
            elif "body_base64" in spec:
                reply = Reply(spec.get("status", 200), base64.b64decode(spec["body_base64"]),
                              spec.get("content_type", "application/octet-stream"), _headers(spec))
            else:
                reply = Reply(spec.get("status", 200), spec.get("body", ""),
                              spec.get("content_type", "application/json"), _headers(spec))
            return reply
        if kind == "status":
            status = spec.get("status", 500)
            if "json" in spec:
                return json_reply(spec["json"], status, _headers(spec))
            if "body" in spec:
                return Reply(status, spec["body"], spec.get("content_type", "application/json"), _headers(spec))
            return json_reply({"message": spec.get("message", "Injected failure")}, status, _headers(spec))
        if kind == "delay":
            self.stopping.wait(spec.get("delay_ms", 1000) / 1000.0)
            return normal()
        if kind == "drop":
            return DROP
        if kind == "redirect":
            return self.hop(rule, request, request.path, 0, normal)
        if kind == "redirect_loop":
            return redirect_reply(request.base_url + request.raw_path, spec.get("redirect_status", 302),
                                  json.dumps({"redirect": rule.hits}).encode())
        if kind == "redirect_to":
            return redirect_reply(spec["location"], spec.get("redirect_status", 302),
                                  json.dumps({"redirect": 1}).encode())
        if kind == "malformed":
            return Reply(200, spec.get("body", '{"token": "0f1e2d", "user": {"first_name": "Ada", "email'),
                         "application/json")
        if kind == "oversized":
            reply = Reply(200, b"", spec.get("content_type", "application/json"))
            reply.stream_size = spec.get("size", 32 * 1024 * 1024)
            return reply
        if kind == "huge_image":
            return Reply(200, jpeg.claiming_size(spec.get("width", 65500), spec.get("height", 65500)), "image/jpeg")
        if kind == "gzip_bomb":
            return Reply(200, gzip_bomb(spec.get("size", 6 << 30)), "image/jpeg", [("Content-Encoding", "gzip")])
        if kind in ("truncate", "cut_unsized"):
            reply = normal()
            if reply is DROP:
                return reply
            reply.truncate = True
            if kind == "truncate":
                reply.stall_seconds = spec.get("delay_ms", 0) / 1000.0
            else:
                reply.unsized = True
                reply.reset = spec.get("reset", False)
            return reply
        if kind == "trickle":
            if "body_base64" in spec:
                reply = Reply(200, base64.b64decode(spec["body_base64"]),
                              spec.get("content_type", "application/octet-stream"))
            else:
                reply = normal()
            if reply is DROP:
                return reply
            reply.trickle = (spec.get("bytes", 1), spec.get("interval_ms", 1000) / 1000.0, spec.get("first_bytes", 0))
            return reply
        if kind == "empty":
            reply = normal()
            if reply is DROP:
                return reply
            reply.body = b""
            return reply
        raise AssertionError(kind)

    def hop(self, rule, request, original_path, done, normal):
        """Step `done` of a redirect chain: the next redirect, or the normal answer after the last one.
        The steps live in the path, since a client that follows a redirect may drop its query."""
        count = rule.spec.get("count", 1)
        if done >= count:
            return normal()
        location = "%s%s%d/%d%s" % (request.base_url, HOP_PREFIX, rule.id, done + 1,
                                     urllib.parse.quote(original_path))
        return redirect_reply(location, rule.spec.get("redirect_status", 302),
                              json.dumps({"redirect": done + 1}).encode())
