"""The control interface under /__control/: only the stand-in has it, and its requests are not logged."""

import json

from exchange import Reply, json_reply, message_reply

NOTIFICATION_HEAD = "<!DOCTYPE html><html><body><p>News"
NOTIFICATION_TAIL = "</p></body></html>"


def _body(request):
    if not request.body:
        return {}
    value = request.json_body()
    if not isinstance(value, dict):
        raise ValueError("the control body is a JSON object")
    return value


def _sized_page(size):
    """An HTML page of exactly `size` bytes, so a test can choose the length that a poller compares."""
    if size < len(NOTIFICATION_HEAD) + len(NOTIFICATION_TAIL):
        return "x" * size
    return NOTIFICATION_HEAD + "s" * (size - len(NOTIFICATION_HEAD) - len(NOTIFICATION_TAIL)) + NOTIFICATION_TAIL


def handle(service, request):
    try:
        return _handle(service, request)
    except (ValueError, KeyError, TypeError) as error:
        return message_reply(400, "control: %s" % error)


def _handle(service, request):
    state = service.state
    name = request.path[len("/__control/"):].strip("/")
    method = request.method

    if name == "health":
        return json_reply({"ok": True})
    if name == "reset" and method == "POST":
        service.reset()
        return json_reply({"ok": True})
    if name == "requests":
        if method == "DELETE":
            service.log.clear()
            return json_reply({"ok": True})
        since = int(request.arg("since", "0"))
        return json_reply(service.log.since(since))
    if name in ("answer", "fault") and method == "POST":
        spec = _body(request)
        rule = service.rules.add(spec, "answer" if name == "answer" else spec.get("kind"))
        return json_reply(rule.describe())
    if name == "rules":
        if method == "DELETE":
            service.rules.clear()
            return json_reply({"ok": True})
        return json_reply(service.rules.describe())
    if name == "accounts" and method == "POST":
        account = state.put_account(_body(request))
        return json_reply(account.public(request.base_url))
    if name == "token" and method == "POST":
        account = state.find_account(email=_body(request)["email"])
        if account is None:
            return message_reply(404, "control: no such account")
        return json_reply({"token": state.issue_token(account), "user": account.public(request.base_url)})
    if name == "revoke" and method == "POST":
        body = _body(request)
        if "token" in body:
            return json_reply({"revoked": state.revoke_tokens(token=body["token"])})
        account = state.find_account(email=body["email"])
        if account is None:
            return message_reply(404, "control: no such account")
        return json_reply({"revoked": state.revoke_tokens(account=account)})
    if name == "favorites":
        email = request.arg("email") if method == "GET" else _body(request).get("email")
        account = state.find_account(email=email or "")
        if account is None:
            return message_reply(404, "control: no such account")
        if method == "POST":
            uuids = _body(request)["uuids"]
            if not isinstance(uuids, list) or not all(isinstance(u, str) for u in uuids):
                raise ValueError("uuids is a list of texts")
            with state.lock:
                account.favorites = list(uuids)
        with state.lock:
            return json_reply({"email": account.email, "uuids": list(account.favorites)})
    if name == "version" and method == "POST":
        body = _body(request)
        with state.lock:
            for key in ("osx_version", "osx_features", "package_size", "omit"):
                if key in body:
                    state.version[key] = body[key]
        updates = service.extras.get("updates")
        if updates:
            updates.reset()
        with state.lock:
            return json_reply(dict(state.version))
    if name == "notification" and method == "POST":
        body = _body(request)
        if "size" in body:
            text = _sized_page(int(body["size"]))
        else:
            text = body["body"]
            if not isinstance(text, str):
                raise ValueError("body is text")
        with state.lock:
            state.notification = text
        return json_reply({"size": len(text.encode("utf-8"))})
    if name == "push" and method == "POST":
        body = _body(request)
        if "raw" in body:
            state.queue_push(body["raw"])
        else:
            state.queue_push({"v1": json.dumps(body["message"])})
        return json_reply({"queued": True})
    if name == "subscribe-hold" and method == "POST":
        with state.lock:
            state.subscribe_hold = float(_body(request)["seconds"])
        return json_reply({"ok": True})
    if name == "clock" and method == "POST":
        import datetime

        today = _body(request).get("today")
        with state.lock:
            state.today = datetime.date.fromisoformat(today) if today else None
        return json_reply({"today": state.today_date().isoformat()})
    if name == "update-key":
        updates = service.extras.get("updates")
        if not updates:
            return message_reply(404, "control: the update package is not available")
        return Reply(200, updates.public_key_pem(), "application/x-pem-file")
    if name == "state":
        with state.lock:
            return json_reply({
                "accounts": [dict(a.public(request.base_url), state=a.state, favorites=a.favorites)
                             for a in state.accounts],
                "version": dict(state.version),
                "notification_size": len(state.notification.encode("utf-8")),
                "push_queue": len(state.push_queue),
                "today": state.today_date().isoformat(),
            })
    return message_reply(404, "control: unknown command %s %s" % (method, request.path))
