"""Contract of sign-in, the token check, the web sign-in page and the account change."""

import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stub import Stub, StubTestCase  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")
ACCOUNTS = {a["role"]: a for a in json.load(open(os.path.join(DATA, "accounts.json"), encoding="utf-8"))}
GUEST, USER = ACCOUNTS["guest"], ACCOUNTS["user"]


class SignInTest(StubTestCase):
    def sign_in(self, **fields):
        body = {"desktop_version": "1.7.0.101", "first_time_at": "1700000000"}
        body.update(fields)
        return self.stub.call("POST", "/api/v3/tokens", json_body=body)

    def test_credentials_give_a_token_and_the_user(self):
        for label, fields, account in [
            ("guest by e-mail", {"email": GUEST["email"], "password": GUEST["password"]}, GUEST),
            ("user by e-mail in other case", {"email": USER["email"].upper(), "password": USER["password"]}, USER),
            ("user by member name", {"panorell_username": USER["username"], "password": USER["password"]}, USER),
        ]:
            with self.subTest(label):
                answer = self.sign_in(**fields)
                self.assertEqual(answer.status, 200)
                reply = answer.json()
                self.assertRegex(reply["token"], r"^[0-9a-f]{40}$")
                user = reply["user"]
                self.assertEqual((user["email"], user["uuid"], user["first_name"]),
                                 (account["email"], account["uuid"], account["first_name"]))
                self.assertTrue(user["account_url"].startswith(self.stub.base + "/"))

    def test_refusals_carry_status_and_message(self):
        for label, fields, status in [
            ("wrong password", {"email": USER["email"], "password": USER["password"] + "x"}, 401),
            ("unknown account", {"email": "nobody@example.com", "password": "x"}, 401),
            ("password of another account", {"email": USER["email"], "password": GUEST["password"]}, 401),
            ("unconfirmed", {"email": ACCOUNTS["unconfirmed"]["email"],
                             "password": ACCOUNTS["unconfirmed"]["password"]}, 405),
            ("locked", {"email": ACCOUNTS["locked"]["email"], "password": ACCOUNTS["locked"]["password"]}, 422),
            ("no password", {"email": USER["email"]}, 422),
        ]:
            with self.subTest(label):
                answer = self.sign_in(**fields)
                self.assertEqual(answer.status, status)
                self.assertNotIn("token", answer.json())
                self.assertTrue(answer.json()["message"])
        for body in (b"", b"not json", b"[1, 2]"):
            with self.subTest(body=body):
                answer = self.stub.call("POST", "/api/v3/tokens", body=body)
                self.assertEqual(answer.status, 400)
                self.assertTrue(answer.json()["message"])

    def test_guest_follows_the_build_values(self):
        stub = Stub("--guest-email", "visitor@example.org", "--guest-password", "Other-guest-9")
        try:
            ok = stub.call("POST", "/api/v3/tokens", json_body={"email": "visitor@example.org",
                                                                "password": "Other-guest-9"})
            old = stub.call("POST", "/api/v3/tokens", json_body={"email": GUEST["email"],
                                                                 "password": GUEST["password"]})
        finally:
            stub.stop()
        self.assertEqual(ok.status, 200)
        self.assertEqual(old.status, 401)

    def test_token_check(self):
        token = self.sign_in(email=USER["email"], password=USER["password"]).json()["token"]
        other = self.sign_in(email=GUEST["email"], password=GUEST["password"]).json()["token"]
        path = "/api/v3/users/" + USER["uuid"]
        answer = self.stub.call("GET", path, headers={"X-Auth-Token": token})
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.json()["user"]["email"], USER["email"])
        for label, headers in [("no token", {}), ("unknown token", {"X-Auth-Token": "0" * 40}),
                               ("another account's token", {"X-Auth-Token": other})]:
            with self.subTest(label):
                answer = self.stub.call("GET", path, headers=headers)
                self.assertEqual(answer.status, 401)
                self.assertTrue(answer.json()["message"])
        self.stub.reset()
        self.assertEqual(self.stub.call("GET", path, headers={"X-Auth-Token": token}).status, 401,
                         "a reset forgets the tokens of the run")

    def test_revoked_tokens_are_refused(self):
        path = "/api/v3/users/" + USER["uuid"]
        first, second, kept = (self.sign_in(email=USER["email"], password=USER["password"]).json()["token"]
                               for _ in range(3))
        self.assertEqual(self.stub.control("POST", "revoke", {"token": first}), {"revoked": 1})
        self.assertEqual(self.stub.call("GET", path, headers={"X-Auth-Token": first}).status, 401)
        self.assertEqual(self.stub.call("GET", path, headers={"X-Auth-Token": second}).status, 200,
                         "one token revoked leaves the others")
        self.assertEqual(self.stub.control("POST", "revoke", {"email": USER["email"]}), {"revoked": 2})
        for token in (second, kept):
            self.assertEqual(self.stub.call("GET", path, headers={"X-Auth-Token": token}).status, 401)
        self.assertEqual(self.stub.call("POST", "/__control/revoke", json_body={"email": "nobody@x"}).status, 404)

    def test_state_file_keeps_accounts_and_tokens_across_runs(self):
        folder = self.stub.dir.name
        state = os.path.join(folder, "state.json")
        path = "/api/v3/users/" + USER["uuid"]
        first = Stub("--state", state)
        try:
            token = first.call("POST", "/api/v3/tokens", json_body={"email": USER["email"],
                                                                     "password": USER["password"]}).json()["token"]
            revoked = first.control("POST", "token", {"email": USER["email"]})["token"]
            first.control("POST", "revoke", {"token": revoked})
            first.control("POST", "accounts", {"email": USER["email"], "first_name": "Augusta"})
        finally:
            first.stop()
        self.assertEqual(os.stat(state).st_mode & 0o777, 0o600)
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".state-")], [], "no write left over")
        second = Stub("--state", state)
        try:
            kept = second.call("GET", path, headers={"X-Auth-Token": token})
            gone = second.call("GET", path, headers={"X-Auth-Token": revoked})
        finally:
            second.stop()
        self.assertEqual((kept.status, kept.json()["user"]["first_name"]), (200, "Augusta"))
        self.assertEqual(gone.status, 401)
        self.assertEqual(self.stub.call("GET", path, headers={"X-Auth-Token": token}).status, 401,
                         "a stand-in without the file knows nothing of it")

    def test_email_change(self):
        token = self.sign_in(email=USER["email"], password=USER["password"]).json()["token"]
        path = "/api/v3/users/" + USER["uuid"]
        auth = {"X-Auth-Token": token}
        for label, headers, body, status in [
            ("no token", {}, {"email": "ada@new.example"}, 401),
            ("no at sign", auth, {"email": "ada.new.example"}, 422),
            ("taken address", auth, {"email": GUEST["email"]}, 422),
            ("not an object", auth, ["ada@new.example"], 400),
        ]:
            with self.subTest(label):
                self.assertEqual(self.stub.call("PUT", path, headers=headers, json_body=body).status, status)
        answer = self.stub.call("PUT", path, headers=auth, json_body={"email": "ada@new.example"})
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.json()["user"]["email"], "ada@new.example")
        self.assertEqual(self.sign_in(email="ada@new.example", password=USER["password"]).status, 200)
        self.assertEqual(self.sign_in(email=USER["email"], password=USER["password"]).status, 401)

    def test_web_sign_in_sets_cookies_and_redirects(self):
        token = self.sign_in(email=USER["email"], password=USER["password"]).json()["token"]
        # The client percent-encodes the address itself before putting it in the query.
        query = "email=%s&auth_token=%s&redirect_with_mapv2=true&first_time_at=-1" % (
            urllib.parse.quote(urllib.parse.quote(USER["email"], safe="")), token)
        answer = self.stub.call("GET", "/api/v3/tokens?" + query)
        self.assertEqual(answer.status, 302)
        self.assertEqual(answer.header("Location"), self.stub.base + "/gallery/home")
        cookies = answer.header_all("Set-Cookie")
        session = [c for c in cookies if c.startswith("panorell_session=")]
        lasting = [c for c in cookies if c.startswith("panorell_account=")]
        self.assertEqual(len(session), 1)
        self.assertNotIn("Max-Age", session[0], "the session cookie lasts for the session only")
        self.assertIn("Max-Age=", lasting[0])
        session_cookie = session[0].split(";")[0]
        page = self.stub.call("GET", "/gallery/home", headers={"Cookie": session_cookie})
        self.assertEqual(page.status, 200)
        self.assertIn(USER["first_name"], page.body.decode())
        for label, target, status in [
            ("wrong token", "/api/v3/tokens?email=%s&auth_token=%s" % (USER["email"], "1" * 40), 401),
            ("token of another account", "/api/v3/tokens?email=%s&auth_token=%s" % (GUEST["email"], token), 401),
            ("no token", "/api/v3/tokens?email=%s" % USER["email"], 400),
        ]:
            with self.subTest(label):
                self.assertEqual(self.stub.call("GET", target).status, status)


if __name__ == "__main__":
    unittest.main()
