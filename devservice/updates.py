"""The current client version, its update package and the package's detached signature.

The signature is Ed25519 over the package's bytes, 64 raw bytes in a file beside the package, made
with the `openssl` command. A client checks it against the PEM public key, for example with
`openssl pkeyutl -verify -pubin -inkey key.pem -rawin -in PACKAGE -sigfile PACKAGE.sig`.
"""

import io
import os
import random
import shutil
import subprocess
import tarfile
import tempfile
import threading

from exchange import Reply, json_reply, message_reply

PACKAGE_PREFIX = "PanorellWallpaperScreensaver-"
PACKAGE_SUFFIX = ".tar.gz"


def _openssl(*arguments):
    subprocess.run(["openssl"] + list(arguments), check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class Updates:
    def __init__(self, state, signing_key=None):
        self.state = state
        self.lock = threading.Lock()
        self.dir = tempfile.mkdtemp(prefix="panorell-devservice-update.")
        self.key_path = signing_key
        self.public_pem = None
        self.built = None  # (version, size) of the package on disk

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def reset(self):
        with self.lock:
            self.built = None

    def _key(self):
        if self.key_path is None:
            self.key_path = os.path.join(self.dir, "signing-key.pem")
            _openssl("genpkey", "-algorithm", "ed25519", "-out", self.key_path)
        if self.public_pem is None:
            public = os.path.join(self.dir, "signing-key.pub.pem")
            _openssl("pkey", "-in", self.key_path, "-pubout", "-out", public)
            with open(public, "rb") as f:
                self.public_pem = f.read()
        return self.key_path

    def public_key_pem(self):
        with self.lock:
            self._key()
            return self.public_pem

    def package_name(self):
        with self.state.lock:
            return PACKAGE_PREFIX + str(self.state.version["osx_version"]) + PACKAGE_SUFFIX

    def files(self):
        """(package path, signature path) of the current version, made on first use."""
        with self.state.lock:
            version = str(self.state.version["osx_version"])
            size = int(self.state.version.get("package_size", 65536))
        package = os.path.join(self.dir, "package" + PACKAGE_SUFFIX)
        signature = package + ".sig"
        with self.lock:
            if self.built != (version, size):
                payload = random.Random(version).randbytes(size)  # incompressible, so the package is this big
                buffer = io.BytesIO()
                with tarfile.open(fileobj=buffer, mode="w:gz") as archive:
                    for name, data in (("VERSION", version.encode() + b"\n"), ("payload.bin", payload)):
                        info = tarfile.TarInfo(PACKAGE_PREFIX + version + "/" + name)
                        info.size = len(data)
                        info.mtime = 1767225600
                        archive.addfile(info, io.BytesIO(data))
                with open(package, "wb") as f:
                    f.write(buffer.getvalue())
                _openssl("pkeyutl", "-sign", "-inkey", self._key(), "-rawin", "-in", package, "-out", signature)
                self.built = (version, size)
        return package, signature


def register(service):
    state = service.state
    updates = Updates(state, service.options.signing_key)
    service.extras["updates"] = updates
    route = service.router.add

    def current(request):
        name = updates.package_name()
        link = "%s/downloads/%s" % (request.base_url, name)
        with state.lock:
            version = dict(state.version)
        reply = {
            "osx_version": version["osx_version"],
            "osx_download_link": link,
            "osx_features": version.get("osx_features", ""),
            "signature_link": link + ".sig",
        }
        for key in version.get("omit", []):
            reply.pop(key, None)
        return json_reply(reply)

    def download(request, name):
        package_name = updates.package_name()
        package, signature = updates.files()
        if name == package_name:
            path, kind = package, "application/gzip"
        elif name == package_name + ".sig":
            path, kind = signature, "application/octet-stream"
        else:
            return message_reply(404, "No such download.")
        with open(path, "rb") as f:
            return Reply(200, f.read(), kind)

    route(["GET"], r"/api/v3/desktop_versions/current", current)
    route(["GET"], r"/downloads/(?P<name>[^/]+)", download)
