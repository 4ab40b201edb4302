"""The calendar page that the client renders off-screen and lays over the wallpaper: one month panel
per month shown, stacked top to bottom on a transparent page."""

import calendar
import html

from exchange import html_reply, message_reply

# Width and height of one month for each size; any other size is drawn small.
SIZES = {0: (264, 260), 1: (379, 381), 2: (608, 609)}
MAX_MONTHS = 24
DAY_NAMES = ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"]  # Python's weekday numbers: Monday is 0


def add_months(year, month, delta):
    index = year * 12 + (month - 1) + delta
    return index // 12, index % 12 + 1


def month_panel(year, month, first_day, width, height, today):
    python_first = 6 if first_day == 0 else 0
    weeks = calendar.Calendar(python_first).monthdayscalendar(year, month)
    heads = [DAY_NAMES[(python_first + i) % 7] for i in range(7)]
    rows = ["<tr>%s</tr>" % "".join("<th>%s</th>" % h for h in heads)]
    for week in weeks:
        cells = []
        for day in week:
            if day == 0:
                cells.append("<td></td>")
            else:
                mark = " class=\"today\"" if (year, month, day) == (today.year, today.month, today.day) else ""
                cells.append("<td data-day=\"%d\"%s>%d</td>" % (day, mark, day))
        rows.append("<tr>%s</tr>" % "".join(cells))
    return ("<div class=\"month\" data-month=\"%04d-%02d\" style=\"width:%dpx;height:%dpx\">"
            "<div class=\"panel\"><h1>%s %d</h1><table>%s</table></div></div>"
            % (year, month, width, height, html.escape(calendar.month_name[month]), year, "".join(rows)))


def register(service):
    state = service.state

    def page(request):
        values = {}
        for name, default in (("size", 1), ("past_months", 0), ("future_months", 0), ("first_day", 0)):
            text = request.arg(name)
            if text is None:
                values[name] = default
                continue
            try:
                values[name] = int(text)
            except ValueError:
                return message_reply(400, "%s must be a whole number." % name)
        if values["first_day"] not in (0, 1):
            return message_reply(400, "first_day is 0 (Sunday) or 1 (Monday).")
        if not 0 <= values["past_months"] <= MAX_MONTHS or not 0 <= values["future_months"] <= MAX_MONTHS:
            return message_reply(400, "past_months and future_months run from 0 to %d." % MAX_MONTHS)
        width, height = SIZES.get(values["size"], SIZES[0])
        today = state.today_date()
        panels = []
        for delta in range(-values["past_months"], values["future_months"] + 1):
            year, month = add_months(today.year, today.month, delta)
            panels.append(month_panel(year, month, values["first_day"], width, height, today))
        # Type sizes follow the panel width, so every size fills its month the same way.
        style = """
html, body { margin: 0; padding: 0; background: transparent; overflow: hidden; }
.month { box-sizing: border-box; padding: %(pad)dpx; }
.panel { background: rgba(16, 24, 40, 0.72); border-radius: %(radius)dpx; color: #fff; height: 100%%;
         box-sizing: border-box; padding: %(pad)dpx; font-family: sans-serif; }
h1 { font-size: %(title)dpx; margin: 0 0 %(pad)dpx 0; text-align: center; font-weight: bold; }
table { width: 100%%; border-collapse: collapse; font-size: %(cell)dpx; }
th { color: #f4a261; font-weight: normal; }
td, th { text-align: center; height: %(row)dpx; }
td.today { background: #e76f51; border-radius: %(radius)dpx; font-weight: bold; }
""" % {"pad": width // 40, "radius": width // 30, "title": width // 11, "cell": width // 17,
            "row": (height - width // 11 - width // 10) // 8}
        document = ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Calendar</title><style>%s</style>"
                    "</head>\n<body>%s</body></html>\n" % (style, "".join(panels)))
        return html_reply(document)

    service.router.add(["GET"], r"/calendar", page)
