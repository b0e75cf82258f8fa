#!/usr/bin/env python3
"""Reads an iCalendar file with python3-icalendar and prints what a calendar program takes from it.

One line per event: UID, start date, end date, "RRULE" when it repeats, summary; sorted by start
date and summary. Exits 1 with a message when the file breaks the line rules of RFC 5545 (CRLF line
ends, no line longer than 75 octets) or the parser refuses it.
"""
import sys

import icalendar

raw = open(sys.argv[1], "rb").read()
if not raw.endswith(b"\r\n") or b"\n" in raw.replace(b"\r\n", b""):
    sys.exit("lines do not end in CRLF")
for line in raw.split(b"\r\n"):
    if len(line) > 75:
        sys.exit("line longer than 75 octets: %r" % line)
    line.decode("utf-8")
cal = icalendar.Calendar.from_ical(raw)
if cal.get("VERSION") != "2.0" or not cal.get("PRODID"):
    sys.exit("VERSION or PRODID missing")
events = []
for ev in cal.walk("VEVENT"):
    for prop in ("UID", "DTSTAMP", "DTSTART", "DTEND", "SUMMARY"):
        if prop not in ev:
            sys.exit("event without " + prop)
    events.append((ev.decoded("DTSTART").isoformat(), str(ev["SUMMARY"]), str(ev["UID"]),
                   ev.decoded("DTEND").isoformat(), "RRULE" if "RRULE" in ev else "-"))
if len({e[2] for e in events}) != len(events):
    sys.exit("two events share a UID")
for start, summary, uid, end, rrule in sorted(events):
    print("%s %s %s %s %s" % (uid, start, end, rrule, summary))
