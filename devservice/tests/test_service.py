"""Contract of the photo library endpoints, the update, the notifications, the pages and the
endpoints that only record."""

import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import jpeg  # noqa: E402
from stub import StubTestCase  # noqa: E402
from test_signin import GUEST, USER  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")
ASSETS = json.load(open(os.path.join(DATA, "assets.json"), encoding="utf-8"))
BEACH = ASSETS[0]["uuid"]
PEAK = ASSETS[1]["uuid"]


class ServiceTest(StubTestCase):
    def token(self, account):
        return self.stub.control("POST", "token", {"email": account["email"]})["token"]

    def test_favorites_album_is_kept_per_account(self):
        user = {"X-Auth-Token": self.token(USER)}
        guest = {"X-Auth-Token": self.token(GUEST)}
        path = "/api/v3/albums/favorites"

        def album(headers):
            answer = self.stub.call("GET", path, headers=headers)
            self.assertEqual(answer.status, 200)
            return [a["uuid"] for a in answer.json()["assets"]]

        self.assertEqual(album(user), USER["favorites"])
        self.assertEqual(album(guest), [])
        self.assertEqual(self.stub.call("PUT", path, headers=user, json_body={"uuid": PEAK}).status, 200)
        self.assertEqual(self.stub.call("PUT", path, headers=user, json_body={"uuid": PEAK}).status, 200)
        self.assertEqual(album(user), [BEACH, PEAK], "a second PUT of the same photo adds nothing")
        self.assertEqual(album(guest), [])
        record = self.stub.call("GET", path, headers=user).json()["assets"][1]
        self.assertEqual(set(record), {"uuid", "url", "title", "tag"})
        self.assertEqual(record["url"], "%s/photos/%s.jpg" % (self.stub.base, PEAK))
        self.assertEqual(self.stub.call("DELETE", path + "?uuid=" + BEACH, headers=user).status, 200)
        self.assertEqual(album(user), [PEAK])
        for label, method, target, headers, body, status in [
            ("GET without token", "GET", path, {}, None, 401),
            ("PUT without token", "PUT", path, {}, {"uuid": PEAK}, 401),
            ("DELETE with a bad token", "DELETE", path + "?uuid=" + PEAK, {"X-Auth-Token": "f" * 40}, None, 401),
            ("PUT of an unknown photo", "PUT", path, user, {"uuid": "no-such-photo"}, 404),
            ("PUT without uuid", "PUT", path, user, {"id": PEAK}, 422),
            ("PUT of a non-object", "PUT", path, user, [PEAK], 400),
            ("DELETE of a photo not in the album", "DELETE", path + "?uuid=" + BEACH, user, None, 404),
            ("DELETE without uuid", "DELETE", path, user, None, 422),
        ]:
            with self.subTest(label):
                answer = self.stub.call(method, target, headers=headers, json_body=body)
                self.assertEqual(answer.status, status)
                self.assertTrue(answer.json()["message"])
        self.assertEqual(album(user), [PEAK], "refused requests change nothing")
        self.stub.reset()
        self.assertEqual(self.stub.control("GET", "favorites?email=" + USER["email"])["uuids"], USER["favorites"])

    def test_assets_pages(self):
        def uuids(query, headers=None):
            answer = self.stub.call("GET", "/api/v3/assets" + query, headers=headers)
            self.assertEqual(answer.status, 200, query)
            return [a["uuid"] for a in answer.json()["assets"]]

        everything = [a["uuid"] for a in ASSETS]
        self.assertEqual(uuids("?page=1&per_page=2"), everything[:2])
        self.assertEqual(uuids("?page=2&per_page=2"), everything[2:4])
        self.assertEqual(uuids("?page=2&count=4"), everything[4:])
        self.assertEqual(uuids("?page=2&per_page=120"), [])
        self.assertEqual(uuids(""), everything)
        self.assertEqual(uuids("?page=1&per_page=1", {"X-Auth-Token": self.token(GUEST)}), everything[:1])
        record = self.stub.call("GET", "/api/v3/assets?page=1&per_page=1").json()["assets"][0]
        self.assertEqual(record, {"uuid": BEACH, "url": "%s/photos/%s.jpg" % (self.stub.base, BEACH),
                                  "title": ASSETS[0]["title"], "tag": ASSETS[0]["tag"]})
        for query, status in [("?page=0", 422), ("?page=x", 422), ("?per_page=-1", 422), ("?count=0", 422)]:
            with self.subTest(query):
                self.assertEqual(self.stub.call("GET", "/api/v3/assets" + query).status, status)
        self.assertEqual(self.stub.call("GET", "/api/v3/assets", headers={"X-Auth-Token": "bad"}).status, 401)

    def test_photos_in_three_forms(self):
        for asset in ASSETS:
            for form, size in [("", (asset["width"], asset["height"])), ("-256x144", (256, 144)),
                               ("-1024x576x", (1024, 576))]:
                with self.subTest(asset=asset["scene"], form=form):
                    answer = self.stub.call("GET", "/photos/%s%s.jpg" % (asset["uuid"], form))
                    self.assertEqual(answer.status, 200)
                    self.assertEqual(answer.header("Content-Type"), "image/jpeg")
                    self.assertEqual(jpeg.dimensions(answer.body), size)
                    self.assertTrue(answer.body.endswith(b"\xff\xd9"))
                    # Real photos, not flat fields: about a bit per pixel or more at full size.
                    if not form:
                        self.assertGreater(len(answer.body), size[0] * size[1] // 16)
        for target in ("/photos/no-such-photo.jpg", "/photos/%s-100x100.jpg" % BEACH, "/photos/%s.png" % BEACH):
            with self.subTest(target):
                self.assertEqual(self.stub.call("GET", target).status, 404)

    def test_update_package_is_signed(self):
        current = self.stub.call("GET", "/api/v3/desktop_versions/current").json()
        self.assertRegex(current["osx_version"], r"^\d+\.\d+\.\d+\.\d+$")
        self.assertTrue(current["osx_features"])
        link = current["osx_download_link"]
        self.assertTrue(link.startswith(self.stub.base + "/downloads/"))
        package = self.stub.call("GET", link[len(self.stub.base):])
        signature = self.stub.call("GET", current["signature_link"][len(self.stub.base):])
        self.assertEqual((package.status, signature.status), (200, 200))
        self.assertGreater(len(package.body), 8192)
        with tempfile.TemporaryDirectory() as folder:
            key = os.path.join(folder, "key.pem")
            with open(key, "wb") as f:
                f.write(self.stub.control("GET", "update-key"))
            for label, data, verified in [("as served", package.body, True),
                                          ("one byte changed", package.body[:-1] + bytes([package.body[-1] ^ 1]),
                                           False)]:
                with self.subTest(label):
                    path = os.path.join(folder, "package")
                    with open(path, "wb") as f:
                        f.write(data)
                    with open(path + ".sig", "wb") as f:
                        f.write(signature.body)
                    check = subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", key, "-rawin",
                                            "-in", path, "-sigfile", path + ".sig"], capture_output=True)
                    self.assertEqual(check.returncode == 0, verified, check.stdout + check.stderr)

        self.stub.control("POST", "version", {"osx_version": "2.0.0.0", "osx_features": "Big", "package_size": 4000})
        newer = self.stub.call("GET", "/api/v3/desktop_versions/current").json()
        self.assertEqual((newer["osx_version"], newer["osx_features"]), ("2.0.0.0", "Big"))
        self.assertIn("2.0.0.0", newer["osx_download_link"])
        small = self.stub.call("GET", newer["osx_download_link"][len(self.stub.base):])
        self.assertLess(len(small.body), 8193, "a test can offer a package too small to be one")
        self.assertEqual(self.stub.call("GET", link[len(self.stub.base):]).status, 404, "the old package is gone")

    def test_notifications(self):
        path = "/notifications?desktop_version=1.7.0.101&first_time_at=1700000000"
        default = self.stub.call("GET", path)
        self.assertEqual(default.status, 200)
        self.assertTrue(default.header("Content-Type").startswith("text/html"))
        self.assertGreater(len(default.body), 32)
        for size in (0, 32, 33, 4096):
            with self.subTest(size=size):
                self.assertEqual(self.stub.control("POST", "notification", {"size": size})["size"], size)
                self.assertEqual(len(self.stub.call("GET", path).body), size)
        self.stub.control("POST", "notification", {"body": "<p>Hello</p>"})
        self.assertEqual(self.stub.call("GET", path).body, b"<p>Hello</p>")
        for query in ("", "?desktop_version=1.7.0.101", "?first_time_at=5", "?desktop_version=1&first_time_at=x"):
            with self.subTest(query):
                self.assertEqual(self.stub.call("GET", "/notifications" + query).status, 400)

    def test_calendar(self):
        self.stub.control("POST", "clock", {"today": "2026-03-11"})

        def calendar(query):
            answer = self.stub.call("GET", "/calendar" + query)
            self.assertEqual(answer.status, 200, query)
            return answer.body.decode()

        page = calendar("?size=1&past_months=1&future_months=2&first_day=0")
        self.assertEqual(re.findall(r'data-month="([\d-]+)"', page), ["2026-02", "2026-03", "2026-04", "2026-05"])
        self.assertEqual(re.findall(r'style="width:(\d+)px;height:(\d+)px"', page)[0], ("379", "381"))
        self.assertIn("background: transparent", page)
        self.assertEqual(len(re.findall(r'class="today"', page)), 1)
        self.assertIn('data-day="11" class="today"', page)
        heads = lambda text: re.findall(r"<th>(\w\w)</th>", text)[:7]  # noqa: E731
        self.assertEqual(heads(page), ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"])
        # March 2026 starts on a Sunday: first cell filled when weeks start on Sunday, seventh on Monday.
        self.assertEqual(heads(calendar("?first_day=1")), ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"])
        self.assertIn('<tr><td></td><td></td><td></td><td></td><td></td><td></td><td data-day="1">',
                      calendar("?first_day=1"))
        for query, size in [("?size=0", ("264", "260")), ("?size=2", ("608", "609")), ("?size=5", ("264", "260"))]:
            with self.subTest(query):
                self.assertEqual(re.findall(r'style="width:(\d+)px;height:(\d+)px"', calendar(query)), [size])
        self.assertEqual(re.findall(r'data-month="([\d-]+)"', calendar("?past_months=3"))[0], "2025-12")
        for query in ("?size=big", "?first_day=3", "?past_months=-1", "?future_months=99"):
            with self.subTest(query):
                self.assertEqual(self.stub.call("GET", "/calendar" + query).status, 400)

    def test_photo_pages_call_the_bridge(self):
        for path, channel, tags in [("/gallery/home", "home", None), ("/gallery/beaches", "beaches", {"beaches"}),
                                    ("/maps", "maps", None)]:
            with self.subTest(path):
                answer = self.stub.call("GET", path)
                self.assertEqual(answer.status, 200)
                page = answer.body.decode()
                self.assertIn('data-channel="%s"' % channel, page)
                shown = re.findall(r'data-uuid="([^"]+)"', page)
                expected = [a["uuid"] for a in ASSETS if tags is None or a["tag"] in tags]
                self.assertEqual(shown, expected)
                for action in ("wallpaper", "playlist", "fav1", "share"):
                    self.assertIn('data-action="%s"' % action, page)
                for call in ("native_bridge", "b.photoClicked(channel", "b.loadFavorites()", "b.nextDropUrl(",
                             "'fav1-remove'"):
                    self.assertIn(call, page)
                self.assertIn('data-url="%s/photos/%s.jpg"' % (self.stub.base, shown[0]), page)
        self.assertEqual(self.stub.call("GET", "/gallery/nowhere").status, 404)

    def test_other_pages(self):
        for path, needle in [("/share/" + BEACH, ASSETS[0]["title"]), ("/howto", 'href="/howto/screensaver"'),
                             ("/feedback?email=ada%40example.com", "ada@example.com"),
                             ("/surveys?plan=desktop&email=ada%40example.com", 'id="next"'),
                             ("/users/password/new", "password"), ("/customer/portal/emails/new", "support"),
                             ("/dailys/premium", "photoShareClicked")]:
            with self.subTest(path):
                answer = self.stub.call("GET", path)
                self.assertEqual(answer.status, 200)
                self.assertTrue(answer.header("Content-Type").startswith("text/html"))
                self.assertIn(needle, answer.body.decode())
        hostile = self.stub.call("GET", "/feedback?email=%3Cscript%3Ex%3C%2Fscript%3E").body.decode()
        self.assertNotIn("<script>x", hostile)
        for number in range(1, 5):
            with self.subTest(tour=number):
                picture = self.stub.call("GET", "/onboarding/onboarding-%d.png" % number)
                self.assertEqual(picture.status, 200)
                self.assertTrue(picture.body.startswith(b"\x89PNG\r\n\x1a\n"))
        for path in ("/share/no-such-photo", "/onboarding/onboarding-5.png", "/howto/nothing", "/nothing"):
            with self.subTest(path):
                self.assertEqual(self.stub.call("GET", path).status, 404)

    def test_recording_endpoints(self):
        report = {"user": GUEST["email"], "summary": "phonehome", "userreport": "", "stdreport": "log"}
        self.assertEqual(self.stub.call("POST", "/api/v3/clogger", json_body=report).status, 200)
        for label, body, status in [("missing member", {"user": "x", "summary": "phonehome"}, 422),
                                    ("not JSON", "plain", 400)]:
            with self.subTest(label):
                answer = self.stub.call("POST", "/api/v3/clogger",
                                        **({"json_body": body} if isinstance(body, dict) else {"body": body}))
                self.assertEqual(answer.status, status)
        logged = self.stub.requests("/api/v3/clogger")[0]
        self.assertEqual(json.loads(logged["body"]), report)

        # Base64 with "+" and "/" travels unencoded in the query, and the log keeps it as sent.
        data = base64.b64encode(json.dumps({"event": "d-startup", "properties": {"k": "\u00ff\u00fe>?"}}).encode())
        self.assertTrue(b"+" in data or b"/" in data)
        for path in ("/track", "/engage"):
            with self.subTest(path):
                self.assertEqual(self.stub.call("GET", path + "?data=" + data.decode()).body, b"1")
                self.assertEqual(self.stub.call("GET", path + "?data=bm90IGpzb24=").body, b"0")
                self.assertEqual(self.stub.requests(path)[0]["query"], "data=" + data.decode())
        ga = "v=1&tid=UA-48213977-1&cid=%7Babc%7D&t=event&ec=d-lifecycle&ea=d-login&el=&ev=0"
        self.assertEqual(self.stub.call("POST", "/collect", body=ga, headers={"Content-Type": "text/plain"}).status,
                         200)
        collected = self.stub.requests("/collect")[0]
        self.assertEqual((collected["body"], collected["headers"]["content-type"]), (ga, "text/plain"))

    def test_push_long_poll(self):
        base = "/subscribe/sub-c-key/content-1234/0/"
        first = self.stub.call("GET", base + "0").json()
        self.assertEqual(first[0], [])
        self.assertRegex(first[1], r"^\d+$")
        message = {"app": "desktop", "verb": "add", "urls": ["http://x/a.jpg"], "destination": "wallpaper"}
        self.stub.control("POST", "push", {"message": message})
        answer = self.stub.call("GET", base + first[1]).json()
        self.assertEqual(json.loads(answer[0][0]["v1"]), message)
        self.assertNotEqual(answer[1], first[1])
        self.stub.control("POST", "subscribe-hold", {"seconds": 0.2})
        self.assertEqual(self.stub.call("GET", base + answer[1]).json(), [[], answer[1]],
                         "a hold without messages ends empty with the same time token")


if __name__ == "__main__":
    unittest.main()
