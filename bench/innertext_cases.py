#!/usr/bin/python3
"""`tervane text` against the innerText getter cases of the Web Platform Tests.

  bench/innertext_cases.py [--tervane PATH] [--pages DIR] GETTER_TESTS_JS

GETTER_TESTS_JS is the file
html/dom/elements/the-innertext-and-outertext-properties/getter-tests.js of the
web-platform-tests/wpt repository on GitHub (the cases of `element.innerText`). It is not part of
this repository: fetch it yourself and give its path. PATH is a built `tervane` (default:
build/tervane of this checkout).

Each `testText(html, expected, description)` call of the file becomes one page: a doctype, a
UTF-8 <meta>, the style rules of the cases' harness page and the case's html. `tervane text`
prints the page's body text; that equals the case's expected innerText only when the case's
target is the page's first element, rendered and not void. Those cases are compared; the others
are counted as not comparable here, with the reason (they need the harness's script, an <svg>
around them, or concern an element whose innerText is not its rendered text).

Prints the failing compared cases (description, html, expected and got, as Python literals) and
the totals. --pages DIR also writes every compared page to DIR (case-NNN.html), e.g. for
bench/fidelity/run.sh DIR, which gives the browser's own text of each page.
Exit status 0 when every compared case passes, 1 otherwise, 2 on a wrong argument.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

# The style rules of the cases' harness page.
HARNESS_STYLE = (
    ".before::before{content:'abc'}"
    ".table{display:table}"
    ".itable{display:inline-table}"
    ".row{display:table-row}"
    ".cell{display:table-cell}"
    ".first-line-uppercase::first-line{text-transform:uppercase}"
    ".first-letter-uppercase::first-letter{text-transform:uppercase}"
    ".first-letter-float::first-letter{float:left}"
)
PAGE_HEAD = "<!DOCTYPE html><meta charset=utf-8><style>" + HARNESS_STYLE + "</style>"

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
# Elements whose content is raw text: an id inside them names no element.
RAW_TEXT = {"iframe", "textarea", "script", "style", "xmp", "noembed", "noframes", "title"}
SCRIPTED_CLASSES = ("poke", "poke-rp", "poke-optgroup", "poke-div", "shadow")


class Case:
    def __init__(self, function, html, expected, description, line):
        self.function = function
        self.html = html
        self.expected = expected
        self.description = description
        self.line = line


class Parser:
    """Finds the testText/testTextInSVG calls of a JavaScript file and reads their arguments:
    string literals (joined by +) and `undefined`."""

    ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "b": "\b", "f": "\f", "v": "\v", "0": "\0"}

    def __init__(self, text):
        self.text = text
        self.pos = 0

    def error(self, message):
        line = self.text.count("\n", 0, self.pos) + 1
        raise SyntaxError("line %d: %s" % (line, message))

    def skip_space(self):
        text = self.text
        while self.pos < len(text):
            if text[self.pos].isspace():
                self.pos += 1
            elif text.startswith("//", self.pos):
                end = text.find("\n", self.pos)
                self.pos = len(text) if end < 0 else end + 1
            elif text.startswith("/*", self.pos):
                end = text.find("*/", self.pos + 2)
                if end < 0:
                    self.error("unclosed comment")
                self.pos = end + 2
            else:
                break

    def string(self):
        text = self.text
        quote = text[self.pos]
        self.pos += 1
        out = []
        while True:
            if self.pos >= len(text):
                self.error("unclosed string")
            c = text[self.pos]
            if c == quote:
                self.pos += 1
                return "".join(out)
            if c == "\n":
                self.error("line break in a string")
            if c != "\\":
                out.append(c)
                self.pos += 1
                continue
            e = text[self.pos + 1]
            self.pos += 2
            if e in self.ESCAPES:
                out.append(self.ESCAPES[e])
            elif e == "x":
                out.append(chr(int(text[self.pos:self.pos + 2], 16)))
                self.pos += 2
            elif e == "u":
                if text[self.pos] == "{":
                    end = text.index("}", self.pos)
                    out.append(chr(int(text[self.pos + 1:end], 16)))
                    self.pos = end + 1
                else:
                    out.append(chr(int(text[self.pos:self.pos + 4], 16)))
                    self.pos += 4
            elif e == "\r":
                if text.startswith("\n", self.pos):
                    self.pos += 1
            elif e != "\n":  # a line continuation adds nothing; \' \" \\ and others are themselves
                out.append(e)

    def expression(self):
        """A string, strings joined by +, or undefined (None)."""
        self.skip_space()
        if self.text.startswith("undefined", self.pos):
            self.pos += len("undefined")
            return None
        parts = []
        while True:
            self.skip_space()
            if self.pos >= len(self.text) or self.text[self.pos] not in "'\"":
                self.error("expected a string literal")
            parts.append(self.string())
            self.skip_space()
            if not self.text.startswith("+", self.pos):
                return "".join(parts)
            self.pos += 1

    def calls(self):
        text = self.text
        name = re.compile(r"\b(testText|testTextInSVG)\s*\(")
        while True:
            # Move on to the next call, stepping over comments and strings on the way.
            self.skip_space()
            if self.pos >= len(text):
                return
            c = text[self.pos]
            if c in "'\"`":
                self.string()
                continue
            m = name.match(text, self.pos)
            if not m or (self.pos > 0 and (text[self.pos - 1].isalnum() or text[self.pos - 1] in "_$.")):
                self.pos += 1
                continue
            line = text.count("\n", 0, self.pos) + 1
            self.pos = m.end()
            args = []
            while True:
                args.append(self.expression())
                self.skip_space()
                if text.startswith(",", self.pos):
                    self.pos += 1
                    continue
                if text.startswith(")", self.pos):
                    self.pos += 1
                    break
                self.error("expected , or )")
            if len(args) != 3 or args[0] is None:
                self.error("%s takes html, expected, description" % m.group(1))
            yield Case(m.group(1), args[0], args[1], args[2], line)


TAG = re.compile(r"<([a-zA-Z][a-zA-Z0-9-]*)((?:[^>'\"]|'[^']*'|\"[^\"]*\")*)>")


def attribute(attrs, key):
    m = re.search(r"(?:^|\s)%s\s*=\s*(?:'([^']*)'|\"([^\"]*)\"|([^\s>]+))" % key, attrs, re.I)
    return None if not m else next(g for g in m.groups() if g is not None)


def not_comparable(case):
    """Why the page's body text is not the case's innerText, or None when it is."""
    if case.function == "testTextInSVG":
        return "inside an <svg> (testTextInSVG)"
    if case.expected is None:
        return "expected undefined (not an HTML element)"
    tags = list(TAG.finditer(case.html))
    if not tags:
        return "no element"
    for m in tags:
        classes = (attribute(m.group(2), "class") or "").split()
        if any(c in SCRIPTED_CLASSES for c in classes):
            return "needs script (poke or shadow root)"
    first = tags[0]
    name = first.group(1).lower()
    if name not in RAW_TEXT:
        for m in tags[1:]:
            if attribute(m.group(2), "id") == "target":
                return "target inside the first element (id=target)"
    if name in VOID:
        return "target is a void element"
    style = re.sub(r"\s", "", (attribute(first.group(2), "style") or "").lower())
    if "display:none" in style:
        return "target not rendered (display:none: innerText is textContent)"
    return None


def tervane_text(tervane, path):
    r = subprocess.run([tervane, "text", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        return "<exit %d: %s>" % (r.returncode, r.stderr.decode("utf-8", "replace").strip())
    out = r.stdout.decode("utf-8", "replace")
    return out[:-1] if out.endswith("\n") else out  # `tervane text` ends each page with a line break


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tervane", default=os.path.join(here, "..", "build", "tervane"))
    ap.add_argument("--pages", help="also write each compared page to this folder")
    ap.add_argument("cases", metavar="GETTER_TESTS_JS")
    args = ap.parse_args()
    if not os.access(args.tervane, os.X_OK):
        print("no tervane at %s (--tervane PATH)" % args.tervane, file=sys.stderr)
        return 2
    try:
        with open(args.cases, encoding="utf-8") as f:
            cases = list(Parser(f.read()).calls())
    except (OSError, SyntaxError) as e:
        print("%s: %s" % (args.cases, e), file=sys.stderr)
        return 2
    if args.pages:
        os.makedirs(args.pages, exist_ok=True)

    reasons = collections.Counter()
    failed = []
    compared = 0
    with tempfile.TemporaryDirectory() as tmp:
        for number, case in enumerate(cases, 1):
            reason = not_comparable(case)
            if reason:
                reasons[reason] += 1
                continue
            compared += 1
            page = PAGE_HEAD + case.html
            path = os.path.join(tmp, "case.html")
            with open(path, "w", encoding="utf-8") as f:
                f.write(page)
            if args.pages:
                with open(os.path.join(args.pages, "case-%03d.html" % number), "w", encoding="utf-8") as f:
                    f.write(page)
            got = tervane_text(args.tervane, path)
            if got != case.expected:
                failed.append((number, case, got))

    if failed:
        print("Failing cases:")
        for number, case, got in failed:
            print("#%d (line %d) %s" % (number, case.line, case.description or "(no description)"))
            print("    html     %r" % case.html)
            print("    expected %r" % case.expected)
            print("    got      %r" % got)
        print()
    print("cases:          %d" % len(cases))
    print("compared:       %d" % compared)
    print("  passed:       %d" % (compared - len(failed)))
    print("  failed:       %d" % len(failed))
    print("not comparable: %d" % sum(reasons.values()))
    for reason, count in sorted(reasons.items(), key=lambda kv: (-kv[1], kv[0])):
        print("  %3d  %s" % (count, reason))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
