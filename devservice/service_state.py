"""The stand-in's state, seeded from its data folder: in memory for one run, or kept in a state file
(accounts and the tokens and sessions they were given) so that a restart knows what the run before it did."""

import copy
import datetime
import json
import os
import secrets
import tempfile
import threading
import uuid as uuidlib

ACCOUNT_STATES = ("active", "unconfirmed", "locked")


class Account:
    def __init__(self, record):
        self.role = record.get("role", "user")
        self.email = record["email"]
        self.username = record.get("username", "")
        self.password = record["password"]
        self.first_name = record.get("first_name", "")
        self.uuid = record.get("uuid") or str(uuidlib.uuid4())
        self.state = record.get("state", "active")
        if self.state not in ACCOUNT_STATES:
            raise ValueError("unknown account state %r" % self.state)
        self.favorites = list(record.get("favorites", []))

    def public(self, base_url):
        return {
            "first_name": self.first_name,
            "last_name": "",
            "email": self.email,
            "uuid": self.uuid,
            "account_url": "%s/users/%s" % (base_url, self.uuid),
        }


class ServiceState:
    def __init__(self, data_dir, guest_email=None, guest_password=None, state_file=None):
        self.data_dir = data_dir
        self.state_file = state_file
        self._saved = None
        self.guest_email = guest_email
        self.guest_password = guest_password
        self.lock = threading.RLock()
        self.push_changed = threading.Condition(self.lock)
        with open(os.path.join(data_dir, "accounts.json"), encoding="utf-8") as f:
            self._account_seed = json.load(f)
        with open(os.path.join(data_dir, "assets.json"), encoding="utf-8") as f:
            self._asset_seed = json.load(f)
        with open(os.path.join(data_dir, "service.json"), encoding="utf-8") as f:
            self._service_seed = json.load(f)
        with open(os.path.join(data_dir, self._service_seed["notification"]), encoding="utf-8") as f:
            self._notification_seed = f.read()
        self.reset()

    def reset(self):
        with self.lock:
            self.accounts = []
            for record in self._account_seed:
                account = Account(record)
                self.accounts.append(account)
            # The guest account follows the client's build values when the caller names them.
            guest = next(a for a in self.accounts if a.role == "guest")
            if self.guest_email:
                guest.email = self.guest_email
            if self.guest_password:
                guest.password = self.guest_password
            self.tokens = {}
            self.sessions = {}
            self.assets = copy.deepcopy(self._asset_seed)
            self.version = copy.deepcopy(self._service_seed["desktop_version"])
            self.notification = self._notification_seed
            self.subscribe_hold = float(self._service_seed.get("subscribe_hold_seconds", 20))
            self.push_queue = []
            self.timetoken = 15000000000000000
            self.today = None
            self.push_changed.notify_all()

    # The state file

    def _snapshot(self):
        with self.lock:
            return json.dumps({"accounts": [vars(a) for a in self.accounts], "tokens": self.tokens,
                               "sessions": self.sessions}, sort_keys=True, indent=1)

    def load(self):
        """Takes the accounts, tokens and sessions of the state file, when there is one."""
        if not self.state_file or not os.path.exists(self.state_file):
            return
        with open(self.state_file, encoding="utf-8") as f:
            saved = json.load(f)
        with self.lock:
            self.accounts = [Account(record) for record in saved["accounts"]]
            self.tokens = dict(saved["tokens"])
            self.sessions = dict(saved["sessions"])
            self._saved = self._snapshot()

    def save(self):
        """Writes the state file when something in it changed: whole, or not at all."""
        if not self.state_file:
            return
        with self.lock:
            text = self._snapshot()
            if text == self._saved:
                return
            folder = os.path.dirname(os.path.abspath(self.state_file))
            fd, temporary = tempfile.mkstemp(prefix=".state-", dir=folder)
            try:
                with os.fdopen(fd, "w", encoding="utf-8") as f:
                    f.write(text)
                    f.flush()
                    os.fsync(f.fileno())
                os.replace(temporary, self.state_file)
            except BaseException:
                os.unlink(temporary)
                raise
            self._saved = text

    # Accounts and tokens

    def find_account(self, email=None, username=None, uuid=None):
        with self.lock:
            for account in self.accounts:
                if email is not None and account.email.lower() == email.lower():
                    return account
                if username is not None and account.username and account.username == username:
                    return account
                if uuid is not None and account.uuid == uuid:
                    return account
            return None

    def put_account(self, record):
        with self.lock:
            existing = self.find_account(email=record["email"])
            account = Account(dict(vars(existing), **record) if existing else record)
            if existing:
                self.accounts[self.accounts.index(existing)] = account
            else:
                self.accounts.append(account)
            return account

    def issue_token(self, account):
        with self.lock:
            token = secrets.token_hex(20)
            self.tokens[token] = account.uuid
            return token

    def revoke_tokens(self, account=None, token=None):
        """Forgets one token, or every token of an account; the number forgotten."""
        with self.lock:
            doomed = [t for t, uuid in self.tokens.items()
                      if t == token or (account is not None and uuid == account.uuid)]
            for t in doomed:
                del self.tokens[t]
            return len(doomed)

    def account_for_token(self, token):
        return self._account_of(self.tokens, token)

    def _account_of(self, table, key):
        with self.lock:
            uuid = table.get(key) if key else None
            return self.find_account(uuid=uuid) if uuid else None

    def open_session(self, account):
        with self.lock:
            session = secrets.token_hex(16)
            self.sessions[session] = account.uuid
            return session

    def account_for_session(self, session):
        return self._account_of(self.sessions, session)

    # Assets

    def find_asset(self, uuid):
        with self.lock:
            for asset in self.assets:
                if asset["uuid"] == uuid:
                    return asset
            return None

    # Push messages

    def queue_push(self, message):
        with self.lock:
            self.push_queue.append(message)
            self.push_changed.notify_all()

    def next_timetoken(self):
        with self.lock:
            self.timetoken += 1
            return str(self.timetoken)

    # The calendar's "today"

    def today_date(self):
        with self.lock:
            return self.today or datetime.date.today()
