"""The service's REST interface (version 3) and the endpoints that only record what they receive."""

import base64
import binascii
import json
import urllib.parse

from exchange import Reply, html_reply, json_reply, message_reply, redirect_reply

SESSION_COOKIE = "panorell_session"
ACCOUNT_COOKIE = "panorell_account"
ACCOUNT_COOKIE_SECONDS = 30 * 24 * 3600

BAD_CREDENTIALS = "Invalid email or password."
UNCONFIRMED = "You have to confirm your email address before continuing."
LOCKED = "Your account has been locked after too many attempts. Please contact support."
BAD_TOKEN = "Invalid or missing authentication token."


def register(service):
    state = service.state
    route = service.router.add

    def account_of(request):
        return state.account_for_token(request.header("X-Auth-Token"))

    def asset_record(request, asset):
        return {
            "uuid": asset["uuid"],
            "url": "%s/photos/%s.jpg" % (request.base_url, asset["uuid"]),
            "title": asset["title"],
            "tag": asset["tag"],
        }

    def json_object(request):
        try:
            value = request.json_body()
        except (ValueError, UnicodeDecodeError):
            return None
        return value if isinstance(value, dict) else None

    # Sign-in

    def post_tokens(request):
        body = json_object(request)
        if body is None:
            return message_reply(400, "The request body must be a JSON object.")
        password = body.get("password")
        email = body.get("email")
        username = body.get("panorell_username")
        if not isinstance(password, str) or not (isinstance(email, str) or isinstance(username, str)):
            return message_reply(422, "email or panorell_username, and password, are required.")
        for key in ("desktop_version", "first_time_at"):
            if key in body and not isinstance(body[key], (str, int)):
                return message_reply(422, "%s must be text." % key)
        if isinstance(email, str):
            account = state.find_account(email=email)
        else:
            account = state.find_account(username=username)
        if account is None or account.password != password:
            return message_reply(401, BAD_CREDENTIALS)
        if account.state == "unconfirmed":
            # 405 is what the client turns into its "confirmation required" outcome.
            return message_reply(405, UNCONFIRMED)
        if account.state == "locked":
            return message_reply(422, LOCKED)
        return json_reply({"token": state.issue_token(account), "user": account.public(request.base_url)})

    def web_sign_in(request):
        email = request.arg("email")
        token = request.arg("auth_token")
        if not email or token is None:
            return html_reply(page("Sign-in", "<p>email and auth_token are required.</p>"), 400)
        if "%" in email:  # a client may encode the address before its URL encodes the query again
            email = urllib.parse.unquote(email)
        account = state.account_for_token(token)
        if account is None or account.email.lower() != email.lower():
            return html_reply(page("Sign-in", "<p>This sign-in link is not valid.</p>"), 401)
        session = state.open_session(account)
        return redirect_reply("%s/gallery/home" % request.base_url, 302, headers=[
            ("Set-Cookie", "%s=%s; Path=/; HttpOnly" % (SESSION_COOKIE, session)),
            ("Set-Cookie", "%s=%s; Path=/; Max-Age=%d" % (ACCOUNT_COOKIE, account.uuid, ACCOUNT_COOKIE_SECONDS)),
        ])

    route(["POST"], r"/api/v3/tokens", post_tokens)
    route(["GET"], r"/api/v3/tokens", web_sign_in)

    # Accounts

    def get_user(request, uuid):
        account = account_of(request)
        if account is None or account.uuid != uuid:
            return message_reply(401, BAD_TOKEN)
        return json_reply({"user": account.public(request.base_url)})

    def put_user(request, uuid):
        account = account_of(request)
        if account is None or account.uuid != uuid:
            return message_reply(401, BAD_TOKEN)
        body = json_object(request)
        if body is None:
            return message_reply(400, "The request body must be a JSON object.")
        email = body.get("email")
        if not isinstance(email, str) or "@" not in email:
            return message_reply(422, "email must be an e-mail address.")
        other = state.find_account(email=email)
        if other is not None and other is not account:
            return message_reply(422, "This e-mail address is already taken.")
        with state.lock:
            account.email = email
        return json_reply({"user": account.public(request.base_url)})

    route(["GET"], r"/api/v3/users/(?P<uuid>[^/]+)", get_user)
    route(["PUT"], r"/api/v3/users/(?P<uuid>[^/]+)", put_user)

    # Favourites album

    def favorites(request):
        account = account_of(request)
        if account is None:
            return message_reply(401, BAD_TOKEN)
        if request.method == "GET":
            with state.lock:
                records = [asset_record(request, state.find_asset(u)) for u in account.favorites if state.find_asset(u)]
            return json_reply({"assets": records})
        if request.method == "PUT":
            body = json_object(request)
            if body is None:
                return message_reply(400, "The request body must be a JSON object.")
            uuid = body.get("uuid")
        else:
            uuid = request.arg("uuid")
        if not isinstance(uuid, str) or not uuid:
            return message_reply(422, "uuid is required.")
        if state.find_asset(uuid) is None:
            return message_reply(404, "No photo has this uuid.")
        with state.lock:
            if request.method == "PUT":
                if uuid not in account.favorites:
                    account.favorites.append(uuid)
            elif uuid in account.favorites:
                account.favorites.remove(uuid)
            else:
                return message_reply(404, "This photo is not in the album.")
            return json_reply({"uuids": list(account.favorites)})

    route(["GET", "PUT", "DELETE"], r"/api/v3/albums/favorites", favorites)

    # Assets

    def number(request, names, default, low, high):
        for name in names:
            value = request.arg(name)
            if value is not None:
                if not value.isdigit() or not low <= int(value) <= high:
                    raise ValueError("%s must be a whole number from %d to %d." % (name, low, high))
                return int(value)
        return default

    def assets(request):
        try:
            page_number = number(request, ["page"], 1, 1, 100000)
            per_page = number(request, ["per_page", "count"], 20, 1, 500)
        except ValueError as error:
            return message_reply(422, str(error))
        if request.header("X-Auth-Token") and account_of(request) is None:
            return message_reply(401, BAD_TOKEN)
        with state.lock:
            start = (page_number - 1) * per_page
            chosen = state.assets[start:start + per_page]
            total = len(state.assets)
        return json_reply({"assets": [asset_record(request, a) for a in chosen], "page": page_number,
                           "per_page": per_page, "total": total})

    route(["GET"], r"/api/v3/assets", assets)

    # Notifications

    def notifications(request):
        version = request.arg("desktop_version")
        first_time = request.arg("first_time_at")
        if not version or first_time is None:
            return message_reply(400, "desktop_version and first_time_at are required.")
        if not first_time.lstrip("-").isdigit():
            return message_reply(400, "first_time_at must be Unix seconds.")
        with state.lock:
            body = state.notification
        return Reply(200, body, "text/html; charset=utf-8")

    route(["GET"], r"/notifications", notifications)

    # Support report

    def clogger(request):
        body = json_object(request)
        if body is None:
            return message_reply(400, "The request body must be a JSON object.")
        for key in ("user", "summary", "userreport", "stdreport"):
            if not isinstance(body.get(key), str):
                return message_reply(422, "%s is required and must be text." % key)
        return json_reply({"status": "received"})

    route(["POST"], r"/api/v3/clogger", clogger)

    # Analytics: they answer as the analytics services do, "1" for an event they could read.

    def raw_query_value(request, name):
        for item in request.query_string.split("&"):
            key, _, value = item.partition("=")
            if key == name:
                return urllib.parse.unquote(value)  # a "+" is part of Base64 here, not a blank
        return None

    def mixpanel(request):
        data = raw_query_value(request, "data")
        try:
            decoded = json.loads(base64.b64decode(data or "", validate=True).decode("utf-8"))
        except (ValueError, binascii.Error, UnicodeDecodeError):
            decoded = None
        return Reply(200, b"1" if isinstance(decoded, dict) else b"0", "text/plain")

    route(["GET", "POST"], r"/track", mixpanel)
    route(["GET", "POST"], r"/engage", mixpanel)
    route(["GET", "POST"], r"/collect", lambda request: Reply(200, b"", "text/plain"))

    # Push: a long poll that answers with the next queued message, or with none when the hold ends.

    def subscribe(request, key, channel, timetoken):
        if not key or not channel:
            return message_reply(400, "Invalid subscribe path.")
        with state.lock:
            if timetoken == "0":
                return json_reply([[], state.next_timetoken()])
            state.push_changed.wait_for(lambda: state.push_queue or service.stopping.is_set(),
                                        state.subscribe_hold)
            if not state.push_queue:
                return json_reply([[], timetoken])
            message = state.push_queue.pop(0)
            return json_reply([[message], state.next_timetoken()])

    route(["GET"], r"/subscribe/(?P<key>[^/]+)/(?P<channel>[^/]+)/0/(?P<timetoken>[^/]+)", subscribe)


def page(title, body):
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title></head>\n<body>%s</body></html>\n"
            % (title, body))
