#!/usr/bin/env python3
"""The report pages in a real browser.

Writes the report of the shipped database and the review page of a diff of
two fixture descriptions, opens both in headless Chromium (driven over the
DevTools protocol on --remote-debugging-pipe, standard library only), and
checks what a reader meets: the page loads without a console error, the
body is set in the pinned DejaVu font, the index lists every key, typing in
the search box leaves only the matching keys, a tree picture is drawn, the
diff page marks the changed bytes.  Saves a screenshot of each page.

Skipped (status 77) where no Chromium is installed, except under CI
(CI=true), where a missing browser is a failure.  ZELDB_CHROMIUM names
another browser program to use.

usage: browser_test.py ZELDB FIXTURES OUTDIR
"""

import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
BROWSERS = ("chromium-headless-shell", "chromium", "chromium-browser")
DEADLINE = time.monotonic() + 55  # the whole test, browser included


class Failure(Exception):
    pass


def find_browser():
    wanted = os.environ.get("ZELDB_CHROMIUM")
    if wanted:
        return shutil.which(wanted)
    for name in BROWSERS:
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """One browser over the DevTools pipe: commands out on fd 3, answers and
    events (NUL-terminated JSON) in on fd 4."""

    def __init__(self, exe, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        log = os.path.join(profile, "browser.log")
        actions = [
            (os.POSIX_SPAWN_DUP2, to_child_r, 3),
            (os.POSIX_SPAWN_DUP2, from_child_w, 4),
            (os.POSIX_SPAWN_OPEN, 1, log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
            (os.POSIX_SPAWN_DUP2, 1, 2),
        ]
        args = [exe, "--no-sandbox", "--headless", "--remote-debugging-pipe",
                "--user-data-dir=" + profile, "--no-first-run", "--disable-gpu",
                "--disable-extensions", "--hide-scrollbars", "--mute-audio",
                "--font-render-hinting=none", "--window-size=1280,900", "about:blank"]
        self.pid = os.posix_spawn(exe, args, os.environ, file_actions=actions)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.log = log

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        for _ in range(50):
            pid, _status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(0.1)
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.to_child)
        os.close(self.from_child)

    def _read_message(self, timeout):
        end = min(time.monotonic() + timeout, DEADLINE)
        while b"\0" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("the browser did not answer in time")
            ready, _, _ = select.select([self.from_child], [], [], left)
            if ready:
                chunk = os.read(self.from_child, 1 << 20)
                if not chunk:
                    raise Failure("the browser closed the pipe; its log:\n" + open(self.log).read()[-2000:])
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=20):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read_message(timeout)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise Failure("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, session, timeout=20):
        while True:
            for k, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    return self.events.pop(k)
            self.events.append(self._read_message(timeout))


class Page:
    def __init__(self, browser, url):
        self.b = browser
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.s = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "DOM", "CSS"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 1280, "height": 860, "deviceScaleFactor": 1, "mobile": False})
        self.send("Page.navigate", {"url": url})
        browser.wait_event("Page.loadEventFired", self.s)

    def send(self, method, params=None):
        return self.b.send(method, params, session=self.s)

    def eval(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise Failure("evaluating %s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def console_errors(self):
        errors = []
        for e in self.b.events:
            if e.get("sessionId") != self.s:
                continue
            p = e.get("params", {})
            if e.get("method") == "Runtime.exceptionThrown":
                errors.append(p["exceptionDetails"].get("text", "exception"))
            elif e.get("method") == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                errors.append(" ".join(str(a.get("value", a.get("description"))) for a in p["args"]))
            elif e.get("method") == "Log.entryAdded" and p["entry"]["level"] == "error":
                errors.append(p["entry"]["text"])
        return errors

    def fonts_of(self, selector):
        root = self.send("DOM.getDocument")["root"]["nodeId"]
        node = self.send("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        fonts = self.send("CSS.getPlatformFontsForNode", {"nodeId": node})["fonts"]
        return [f["familyName"] for f in fonts]

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(cmd, statuses=(0,), cwd=None):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=40, cwd=cwd)
    if r.returncode not in statuses:
        raise Failure("%s: status %d\n%s" % (" ".join(cmd), r.returncode, r.stderr.decode()))
    return r.stdout.decode()


def check_report(page, keys):
    errors = page.console_errors()
    check(not errors, "console errors on the report: %s" % errors)
    fonts = page.fonts_of("main p")
    check(fonts and fonts[0] == "DejaVu Sans", "the report's text is set in %s, not DejaVu Sans" % fonts)
    listed = page.eval("Array.from(document.querySelectorAll('#key-index tbody tr'))"
                       ".map(r => r.cells[0].textContent.trim())")
    check(sorted(listed) == sorted(k["key"] for k in keys),
          "the index lists %d keys, the database answers %d" % (len(listed), len(keys)))
    check(page.eval("document.getElementById('key-filter-box').hidden") is False,
          "the search box is not shown")

    # Typing narrows the index (and the contents) to the matching keys.
    word = "paper"
    expected = sorted(k["key"] for k in keys
                      if any(word in str(k.get(f, "")).lower() for f in ("name", "description")))
    check(len(expected) > 1, "the word %r names too few keys to test the search" % word)
    page.eval("document.getElementById('key-filter').focus()")
    page.send("Input.insertText", {"text": word})
    shown = page.eval("Array.from(document.querySelectorAll('#key-index tbody tr'))"
                      ".filter(r => !r.hidden).map(r => r.cells[0].textContent.trim())")
    # a key may also match through its unit or where it is defined
    check(set(expected) <= set(shown) and all(
        word in page.eval("document.querySelector('#key-index tbody tr[data-key=\"%s\"]')"
                          ".textContent.toLowerCase()" % k) for k in shown),
          "after typing %r the index shows %s" % (word, shown))
    check(len(shown) < len(keys), "typing %r hid no key" % word)
    counted = page.eval("document.getElementById('key-filter-count').textContent")
    check(counted == "%d of %d keys" % (len(shown), len(keys)), "the count reads %r" % counted)
    nav = page.eval("Array.from(document.querySelectorAll('nav.toc li[data-key]'))"
                    ".filter(li => !li.hidden).length")
    check(nav == len(shown), "the contents show %d keys, the index %d" % (nav, len(shown)))
    page.eval("(() => { const i = document.getElementById('key-filter'); i.value = '';"
              " i.dispatchEvent(new Event('input')); })()")

    # A tree picture: an inline SVG with nodes, for the paper size key (its
    # root is shared: drawn at the key its section links to).
    nodes = page.eval("(() => { const a = document.querySelector("
                      "'#paper_size p.note a[href$=\"--tree\"]');"
                      " const s = a ? document.getElementById(a.getAttribute('href').slice(1))"
                      ".closest('section') : document.getElementById('paper_size');"
                      " return s.querySelectorAll('figure.tree svg g.node').length; })()")
    check(nodes and nodes > 5, "the tree of paper_size has %s drawn nodes" % nodes)
    # A link into a folded table opens it.
    page.eval("location.hash = '#paper_size-paper_code-9'")
    shown = page.eval("(() => { const r = document.getElementById('paper_size-paper_code-9');"
                      " return !!r && r.getClientRects().length > 0; })()")
    check(shown, "the row #paper_size-paper_code-9 is not shown after following its link")


def check_diff(page):
    errors = page.console_errors()
    check(not errors, "console errors on the diff page: %s" % errors)
    summary = page.eval("document.querySelector('.summary-line').textContent")
    check("changed" in summary, "the summary line reads %r" % summary)
    marks = page.eval("document.querySelectorAll('.side mark').length")
    check(marks and marks > 0, "no changed byte is marked")
    visible = page.eval("(() => { const m = document.querySelector('.side mark');"
                        " const s = getComputedStyle(m); return s.backgroundColor; })()")
    check(visible not in ("rgba(0, 0, 0, 0)", "transparent"), "the marks have no background")


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1])
        return 2
    zeldb, fixtures, outdir = sys.argv[1:]
    exe = find_browser()
    if exe is None:
        message = "no Chromium installed (apt-get install chromium-headless-shell)"
        if os.environ.get("CI") == "true":
            print("FAIL: " + message + "; under CI the browser test may not be skipped")
            return 1
        print("SKIP: " + message)
        return SKIP
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="zeldb-browser-") as tmp:
        report = os.path.join(tmp, "report.html")
        diff = os.path.join(tmp, "diff.html")
        started = time.monotonic()
        run([zeldb, "report", "-o", report])
        # the files by their own names, as a reviewer would give them
        run([os.path.abspath(zeldb), "diff", "before.zdl", "after.zdl", "--format", "html", "-o", diff],
            statuses=(1,), cwd=fixtures)
        keys = json.loads(run([zeldb, "keys", "--json"]))
        if isinstance(keys, dict):
            keys = keys.get("keys", [])
        written = time.monotonic() - started
        profile = os.path.join(tmp, "profile")
        os.mkdir(profile)
        browser = Browser(exe, profile)
        try:
            page = Page(browser, "file://" + report)
            check_report(page, keys)
            page.eval("location.hash = ''; window.scrollTo(0, 0)")
            page.screenshot(os.path.join(outdir, "report.png"))
            # a malformed fragment does not stop the page's script
            broken = Page(browser, "file://" + report + "#%E0%A4%A")
            check(broken.eval("(() => { window.dispatchEvent(new Event('beforeprint'));"
                              " return document.querySelectorAll('details:not([open])')"
                              ".length; })()") == 0,
                  "the script stopped at the fragment #%E0%A4%A (no print handler)")
            page = Page(browser, "file://" + diff)
            check_diff(page)
            page.send("Emulation.setDeviceMetricsOverride",
                      {"width": 1280, "height": 1040, "deviceScaleFactor": 1, "mobile": False})
            page.screenshot(os.path.join(outdir, "report-diff.png"))
        finally:
            browser.close()
    print("ok: both pages pass in %s (pages written in %.1f s, %.1f s in all); screenshots in %s"
          % (os.path.basename(exe), written, time.monotonic() - started, outdir))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAIL: %s" % e)
        sys.exit(1)
