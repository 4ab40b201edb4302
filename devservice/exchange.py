"""One request as the stand-in received it, and the reply it sends back."""

import json
import urllib.parse


class Request:
    def __init__(self, method, target, headers, body, scheme, server_port):
        self.method = method
        self.target = target
        split = urllib.parse.urlsplit(target)
        self.raw_path = split.path
        self.path = urllib.parse.unquote(split.path)
        self.query_string = split.query
        self.query = urllib.parse.parse_qs(split.query, keep_blank_values=True)
        # Header names are case-insensitive on the wire; they are kept lower-case here and in the log.
        self.headers = {}
        for name, value in headers:
            key = name.lower()
            self.headers[key] = self.headers[key] + ", " + value if key in self.headers else value
        self.body = body
        host = self.headers.get("host") or "127.0.0.1:%d" % server_port
        self.base_url = "%s://%s" % (scheme, host)

    def header(self, name, default=""):
        return self.headers.get(name.lower(), default)

    def arg(self, name, default=None):
        values = self.query.get(name)
        return values[0] if values else default

    def json_body(self):
        """The body as a JSON value, or raises ValueError."""
        if not self.body:
            raise ValueError("empty body")
        return json.loads(self.body.decode("utf-8"))

    def log_entry(self, seq, when):
        entry = {
            "seq": seq,
            "time": when,
            "method": self.method,
            "path": self.path,
            "target": self.target,
            "query": self.query_string,
            "query_items": [[k, v] for k, v in urllib.parse.parse_qsl(self.query_string, keep_blank_values=True)],
            "headers": self.headers,
            "body": "",
        }
        try:
            entry["body"] = self.body.decode("utf-8")
        except UnicodeDecodeError:
            import base64

            entry["body_base64"] = base64.b64encode(self.body).decode("ascii")
        return entry


class Reply:
    def __init__(self, status=200, body=b"", content_type="application/json", headers=None):
        self.status = status
        self.body = body if isinstance(body, (bytes, bytearray)) else str(body).encode("utf-8")
        self.headers = [("Content-Type", content_type)] if content_type else []
        for name, value in (headers or []):
            self.headers.append((name, value))
        # Set by faults: what to do to the wire form of this reply.
        self.truncate = False  # half the body, a stall of stall_seconds, then the connection closed
        self.stall_seconds = 0.0
        self.reset = False  # a truncated reply's connection reset instead of closed
        self.unsized = False  # no Content-Length: a truncated body then reads as a shorter whole
        self.stream_size = None  # an oversized body, written in pieces rather than held in memory
        self.trickle = None  # (bytes, seconds, first): after the first bytes at once, the rest that many bytes at a time, with a pause between

    def add_header(self, name, value):
        self.headers.append((name, value))
        return self


def json_reply(value, status=200, headers=None):
    return Reply(status, json.dumps(value, indent=2, sort_keys=True).encode("utf-8") + b"\n",
                 "application/json; charset=utf-8", headers)


def message_reply(status, message):
    """A refusal in the service's own form: an HTTP status and a JSON "message"."""
    return json_reply({"message": message}, status)


def html_reply(text, status=200, headers=None):
    return Reply(status, text.encode("utf-8"), "text/html; charset=utf-8", headers)


def redirect_reply(location, status=302, body=None, headers=None):
    reply = Reply(status, body if body is not None else b"", "text/html; charset=utf-8", headers)
    reply.add_header("Location", location)
    return reply
