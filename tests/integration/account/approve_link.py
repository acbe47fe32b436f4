#!/usr/bin/env python3
"""The test's default web browser: records the address it is asked to open and, for the stand-in's
approval page, does what the signed-in user does there: loads the page and posts its form as
"Approve this computer" does.

Usage: approve_link.py --record FILE URL
"""

import argparse
import html.parser
import urllib.parse
import urllib.request


class HiddenFields(html.parser.HTMLParser):
    """The hidden fields of the page's form: what a browser posts when its button is pressed."""

    def __init__(self):
        super().__init__()
        self.fields = {}

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "input" and attributes.get("type") == "hidden" and attributes.get("name"):
            self.fields[attributes["name"]] = attributes.get("value") or ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("url")
    options = parser.parse_args()
    with open(options.record, "a", encoding="utf-8") as record:
        record.write(options.url + "\n")
    address = urllib.parse.urlsplit(options.url)
    if address.path != "/extension/connect":
        return 0
    with urllib.request.urlopen(options.url, timeout=30) as page:
        form_of_page = HiddenFields()
        form_of_page.feed(page.read().decode("utf-8"))
    approve = urllib.parse.urlunsplit((address.scheme, address.netloc, "/extension/connect/approve", "", ""))
    form = urllib.parse.urlencode(form_of_page.fields).encode()
    with urllib.request.urlopen(urllib.request.Request(approve, data=form, method="POST"), timeout=30) as answer:
        answer.read()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
