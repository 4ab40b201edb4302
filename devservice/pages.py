"""The web pages the client shows: photo pages that talk to it through `native_bridge`, and the
plain pages of its dialogs and of the browser."""

import html
import http.cookies

from exchange import html_reply

STYLE = """
body { font-family: sans-serif; margin: 0; background: #f2f2f2; color: #222; }
header { background: #1d3557; color: #fff; padding: 8px 16px; }
.tile { display: inline-block; width: 264px; margin: 8px; background: #fff; vertical-align: top; }
.tile img { width: 256px; height: 144px; display: block; margin: 4px; }
.tile .title { padding: 0 4px; height: 20px; overflow: hidden; }
.tile button { margin: 2px; }
.fav.on { color: #d62828; font-weight: bold; }
#map { position: relative; width: 900px; height: 520px; background: #a8dadc; margin: 8px; }
#map .tile { position: absolute; }
"""

# ES5 only: the client's web engine predates newer syntax.
BRIDGE_SCRIPT = """
(function () {
  var channel = document.body.getAttribute('data-channel');
  function bridge() { return typeof native_bridge === 'undefined' ? null : native_bridge; }
  function tileOf(node) {
    while (node && !(node.className && (' ' + node.className + ' ').indexOf(' tile ') >= 0)) node = node.parentNode;
    return node;
  }
  function favorites() {
    var b = bridge();
    var list = b ? b.loadFavorites() : [];
    return list || [];
  }
  function markFavorites() {
    var favs = favorites();
    var buttons = document.querySelectorAll('.tile .fav');
    for (var i = 0; i < buttons.length; ++i) {
      var on = favs.indexOf(tileOf(buttons[i]).getAttribute('data-uuid')) >= 0;
      buttons[i].className = on ? 'fav on' : 'fav';
      buttons[i].setAttribute('data-action', on ? 'fav1-remove' : 'fav1');
      buttons[i].innerHTML = on ? 'Unfavorite' : 'Favorite';
    }
    return favs.length;
  }
  document.addEventListener('click', function (event) {
    var action = event.target.getAttribute && event.target.getAttribute('data-action');
    var tile = tileOf(event.target);
    if (!action || !tile) return;
    var b = bridge();
    if (b) b.photoClicked(channel, tile.getAttribute('data-uuid'), tile.getAttribute('data-url'), action);
    if (action === 'fav1' || action === 'fav1-remove') markFavorites();
  }, false);
  document.addEventListener('dragstart', function (event) {
    var tile = tileOf(event.target);
    var b = bridge();
    if (tile && b) b.nextDropUrl(tile.getAttribute('data-url'));
  }, false);
  window.panorellMarkFavorites = markFavorites;
  markFavorites();
})();
"""

DAILYS_SCRIPT = """
(function () {
  function bridge() { return typeof native_bridge === 'undefined' ? null : native_bridge; }
  document.addEventListener('click', function (event) {
    var tile = event.target.parentNode;
    var b = bridge();
    if (!b || !event.target.getAttribute || !tile.getAttribute('data-uuid')) return;
    var uuid = tile.getAttribute('data-uuid'), url = tile.getAttribute('data-url');
    if (event.target.className === 'share') b.photoShareClicked('dailys', uuid, url);
    else if (event.target.getAttribute('data-action')) b.photoClicked('dailys', uuid, url, event.target.getAttribute('data-action'));
  }, false);
})();
"""


def document(title, body, script="", channel=""):
    e = html.escape
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title><style>%s</style></head>\n"
            "<body data-channel=\"%s\">\n%s\n%s</body></html>\n"
            % (e(title), STYLE, e(channel), body, "<script>%s</script>\n" % script if script else ""))


def register(service):
    state = service.state
    route = service.router.add
    e = html.escape

    def signed_in_account(request):
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(request.header("Cookie"))
        except http.cookies.CookieError:
            return None
        morsel = cookies.get("panorell_session")
        return state.account_for_session(morsel.value) if morsel else None

    def header(request, title):
        account = signed_in_account(request)
        who = "Signed in as %s" % e(account.first_name) if account else "Not signed in"
        return "<header><b>%s</b> &middot; <span id=\"account\">%s</span></header>" % (e(title), who)

    def tile(request, asset, buttons, style=""):
        uuid = asset["uuid"]
        full = "%s/photos/%s.jpg" % (request.base_url, uuid)
        thumb = "%s/photos/%s-256x144.jpg" % (request.base_url, uuid)
        return ("<div class=\"tile\" id=\"tile-%s\" data-uuid=\"%s\" data-url=\"%s\"%s>"
                "<img src=\"%s\" alt=\"%s\" draggable=\"true\"><div class=\"title\">%s</div>%s</div>"
                % (e(uuid), e(uuid), e(full), style, e(thumb), e(asset["title"]), e(asset["title"]), buttons))

    photo_buttons = ("<button class=\"wallpaper\" data-action=\"wallpaper\">Set as wallpaper</button>"
                     "<button class=\"playlist\" data-action=\"playlist\">Add to playlist</button>"
                     "<button class=\"fav\" data-action=\"fav1\">Favorite</button>"
                     "<button class=\"share\" data-action=\"share\">Share</button>")

    def photo_page(request, title, channel, assets, on_map=False):
        if on_map:
            tiles = "".join(tile(request, a, photo_buttons, " style=\"left: %dpx; top: %dpx\""
                                 % (40 + (i % 3) * 290, 20 + (i // 3) * 250)) for i, a in enumerate(assets))
            body = "<div id=\"map\">%s</div>" % tiles
        else:
            body = "<div id=\"tiles\">%s</div>" % "".join(tile(request, a, photo_buttons) for a in assets)
        return html_reply(document("Panorell - " + title, header(request, title) + body, BRIDGE_SCRIPT, channel))

    def home(request):
        with state.lock:
            assets = list(state.assets)
        return photo_page(request, "Home", "home", assets)

    def gallery(request, tag):
        with state.lock:
            assets = [a for a in state.assets if a["tag"] == tag]
        if not assets:
            return html_reply(document("Not found", "<p>No such gallery.</p>"), 404)
        return photo_page(request, "Gallery", tag, assets)

    def maps(request):
        with state.lock:
            assets = list(state.assets)
        return photo_page(request, "Maps", "maps", assets, on_map=True)

    def share(request, uuid):
        asset = state.find_asset(uuid)
        if asset is None:
            return html_reply(document("Not found", "<p>No such photo.</p>"), 404)
        body = ("<h1>%s</h1><img id=\"photo\" src=\"%s/photos/%s-1024x576x.jpg\" width=\"1024\" height=\"576\">"
                % (e(asset["title"]), e(request.base_url), e(uuid)))
        return html_reply(document("Panorell - " + asset["title"], body))

    def dailys(request):
        with state.lock:
            assets = state.assets[:2]
        buttons = ("<button class=\"playlist\" data-action=\"playlist\">Add to playlist</button>"
                   "<button class=\"share\">Share</button>")
        body = "<h1>Panorell Today</h1>" + "".join(tile(request, a, buttons) for a in assets)
        return html_reply(document("Panorell Today", body, DAILYS_SCRIPT, "dailys"))

    def howto(request, topic=None):
        if topic is None:
            body = ("<h1>How to</h1><p>Pick photos for your desktop from the gallery.</p>"
                    "<p><a id=\"more\" href=\"/howto/screensaver\">Using the screensaver</a></p>")
        elif topic == "screensaver":
            body = "<h1>Using the screensaver</h1><p>Mark a playlist active to show it.</p>"
        else:
            return html_reply(document("Not found", "<p>No such help page.</p>"), 404)
        return html_reply(document("Help", body))

    def form_page(title, text, next_path):
        def serve(request):
            email = request.arg("email", "")
            body = ("<h1>%s</h1><p>%s</p><p>Your e-mail: <span id=\"email\">%s</span></p>"
                    "<form action=\"%s\"><textarea name=\"text\"></textarea></form>"
                    "<p><a id=\"next\" href=\"%s\">Continue</a></p>" % (e(title), e(text), e(email), next_path,
                                                                        next_path))
            return html_reply(document(title, body))
        return serve

    def thanks(request):
        return html_reply(document("Thank you", "<h1 id=\"thanks\">Thank you!</h1>"))

    route(["GET"], r"/gallery/home", home)
    route(["GET"], r"/gallery/(?P<tag>[a-z0-9-]+)", gallery)
    route(["GET"], r"/maps", maps)
    route(["GET"], r"/share/(?P<uuid>[^/]+)", share)
    route(["GET"], r"/dailys/premium", dailys)
    route(["GET"], r"/howto", howto)
    route(["GET"], r"/howto/(?P<topic>[a-z-]+)", howto)
    route(["GET"], r"/feedback", form_page("Send us your feedback", "Tell us what you think.", "/feedback/thanks"))
    route(["GET"], r"/feedback/thanks", thanks)
    route(["GET"], r"/surveys", form_page("Survey", "Thirty seconds, five questions.", "/surveys/thanks"))
    route(["GET"], r"/surveys/thanks", thanks)
    route(["GET"], r"/users/password/new", form_page("Forgot your password?",
                                                     "We will send you a link to choose a new one.",
                                                     "/users/password/sent"))
    route(["GET"], r"/users/password/sent", thanks)
    route(["GET"], r"/customer/portal/emails/new", form_page("Email us", "Our support desk answers within a day.",
                                                             "/customer/portal/emails/sent"))
    route(["GET"], r"/customer/portal/emails/sent", thanks)
