"""A release's entry in the change log (Debian's format, see changelog.cmake),
for scripts/release: the one place its version, date and notes are written,
from which the build takes the change log and the metainfo's releases, and
the release its feed.

    release_entry.py entry CHANGELOG VERSION [--notes TEXT] [--date YYYY-MM-DD]
        Makes sure VERSION has its entry: one there already is kept (notes or
        a date given must be its own); else, with --notes, one is written on
        top (one change a line of TEXT; dated --date at noon UTC, else now),
        and "written" is printed. Refused: no entry and no --notes, a version
        not newer than the newest entry, an entry that says nothing.
    release_entry.py feed CHANGELOG VERSION URL SIGNATURE OUTPUT
        Writes the feed document offering VERSION with its entry's notes
        (one change a line) and date, the installer at URL and the base64
        of the .minisig file SIGNATURE.
"""

import base64
import datetime
import email.utils
import json
import os
import re
import subprocess
import sys
import textwrap

HEAD = re.compile(r"^(\S+) \(([^)]+)\) ")
TRAILER = re.compile(r"^ -- (.+?>)  (.+)$")


class Refused(Exception):
    pass


def debian_version(version):
    return version.replace("-", "~")


def read_entries(path):
    """The entries, newest first: {version, items, maintainer, date, head}."""
    entries = []
    with open(path, encoding="utf-8") as file:
        for line in file.read().splitlines():
            head = HEAD.match(line)
            trailer = TRAILER.match(line)
            if head:
                entries.append({"package": head.group(1), "version": head.group(2),
                                "head": line, "items": []})
            elif not entries:
                continue
            elif line.startswith("  * "):
                entries[-1]["items"].append(line[4:].strip())
            elif line.startswith("    ") and entries[-1]["items"]:
                entries[-1]["items"][-1] += " " + line.strip()
            elif trailer:
                entries[-1]["maintainer"] = trailer.group(1)
                entries[-1]["date"] = email.utils.parsedate_to_datetime(trailer.group(2))
    return entries


def find_entry(entries, version):
    wanted = debian_version(version)
    return next((entry for entry in entries if entry["version"] == wanted), None)


def newer(version, than):
    return subprocess.run(["dpkg", "--compare-versions", version, "gt", than]).returncode == 0


def notes_of(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


def noon_of(day):
    try:
        date = datetime.date.fromisoformat(day)
    except ValueError:
        raise Refused(f"not a date (YYYY-MM-DD): {day}") from None
    return datetime.datetime(date.year, date.month, date.day, 12, tzinfo=datetime.timezone.utc)


def ensure_entry(path, version, notes, day):
    entries = read_entries(path)
    entry = find_entry(entries, version)
    if entry is not None:
        if not entry["items"]:
            raise Refused(f"{path}: the entry of {version} says nothing")
        if notes is not None and notes_of(notes) != entry["items"]:
            raise Refused(f"{path} has the entry of {version} already, with other notes: "
                          "release without --notes, or change the entry")
        if day is not None and entry["date"].date() != noon_of(day).date():
            raise Refused(f"{path} has the entry of {version} already, dated "
                          f"{entry['date'].date()}: release without --date, or change the entry")
        return False
    if notes is None or not notes_of(notes):
        raise Refused(f"{path} has no entry of {version}: write one (README, \"Making a "
                      "release\") or give its notes with --notes")
    if entries and not newer(debian_version(version), entries[0]["version"]):
        raise Refused(f"{version} is not newer than the newest entry of {path}, "
                      f"{entries[0]['version']}")
    when = noon_of(day) if day is not None else datetime.datetime.now(datetime.timezone.utc)
    package = entries[0]["package"] if entries else "quorvel"
    distribution = entries[0]["head"].split(") ", 1)[1] if entries else "unstable; urgency=medium"
    maintainer = (entries[0].get("maintainer") if entries else None) or \
        "The Quorvel developers <support@quorvel.com>"
    lines = [f"{package} ({debian_version(version)}) {distribution}", ""]
    for item in notes_of(notes):
        lines += textwrap.wrap(item, width=78, initial_indent="  * ", subsequent_indent="    ",
                               break_long_words=False, break_on_hyphens=False)
    lines += ["", f" -- {maintainer}  {email.utils.format_datetime(when.replace(microsecond=0))}"]
    with open(path, encoding="utf-8") as file:
        below = file.read()
    written = path + ".partial"
    with open(written, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n\n" + below)
    os.replace(written, path)
    return True


def write_feed(path, version, url, signature, output):
    entry = find_entry(read_entries(path), version)
    if entry is None:
        raise Refused(f"{path} has no entry of {version}")
    document = {
        "version": version,
        "notes": "\n".join(entry["items"]),
        "pub_date": entry["date"].astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "platforms": {
            "linux-x86_64": {
                "url": url,
                "signature": base64.b64encode(open(signature, "rb").read()).decode(),
            }
        },
    }
    with open(output + ".partial", "w", encoding="utf-8") as out:
        json.dump(document, out, indent=2, ensure_ascii=False)
        out.write("\n")
    os.replace(output + ".partial", output)


def main(arguments):
    command = arguments[0] if arguments else ""
    if command == "entry" and len(arguments) >= 3:
        options = dict(zip(arguments[3::2], arguments[4::2]))
        if len(arguments[3:]) % 2 or set(options) - {"--notes", "--date"}:
            raise Refused(__doc__)
        if ensure_entry(arguments[1], arguments[2], options.get("--notes"), options.get("--date")):
            print("written")
    elif command == "feed" and len(arguments) == 6:
        write_feed(*arguments[1:])
    else:
        raise Refused(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Refused as refused:
        print(refused, file=sys.stderr)
        sys.exit(1)
