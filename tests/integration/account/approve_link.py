#!/usr/bin/env python3
"""The test's default web browser: records the address it is asked to open and, for the stand-in's
approval page, does what the signed-in user does there: loads the page and presses "Approve".

Usage: approve_link.py --record FILE URL
"""

import argparse
import urllib.parse
import urllib.request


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
        page.read()
    pairing_id = urllib.parse.parse_qs(address.query)["pairingId"][0]
    approve = urllib.parse.urlunsplit((address.scheme, address.netloc, "/extension/connect/approve", "", ""))
    form = urllib.parse.urlencode({"pairingId": pairing_id}).encode()
    with urllib.request.urlopen(urllib.request.Request(approve, data=form, method="POST"), timeout=30) as answer:
        answer.read()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
