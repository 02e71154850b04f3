#!/usr/bin/python3
"""Asks a running tervane's window for its text over AT-SPI every 50 ms, as a screen reader's
probe does, for SECONDS; presses "开始" first. Prints the slowest answer, how many answers took over
250 ms, and at the end whether the stop-sound button shows and whether pressing it hides it."""
import sys
import time

import pyatspi

seconds = float(sys.argv[1])
STOP_SOUND = "发现关键词,点我关闭声音"


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "tervane":
            return app
    return None


app = None
for _ in range(150):
    app = find_app()
    if app is not None:
        break
    time.sleep(0.2)
if app is None:
    sys.exit("probe: no tervane on the accessibility bus")
window = next(w for w in app if w.name == "Tervane1.6")


def button(name):
    return pyatspi.findDescendant(window, lambda n: n is not None and n.getRoleName() == "push button" and n.name == name)


start = button("开始")
stop_sound = button(STOP_SOUND)
start.queryAction().doAction(0)
began = time.monotonic()
slowest = 0.0
over = 0
answers = 0
shown_seen = 0
next_report = 60
while time.monotonic() - began < seconds:
    t0 = time.monotonic()
    _ = window.name
    _ = window.childCount
    shown = stop_sound.getState().contains(pyatspi.STATE_SHOWING)
    took = time.monotonic() - t0
    answers += 1
    shown_seen += shown
    slowest = max(slowest, took)
    if took > 0.25:
        over += 1
        print(f"  slow answer: {took * 1000:.0f} ms at {t0 - began:.1f} s", flush=True)
    if t0 - began >= next_report:
        print(f"  {t0 - began:.0f} s: {answers} answers, slowest {slowest * 1000:.0f} ms", flush=True)
        next_report += 60
    time.sleep(max(0.0, 0.05 - took))

shows = stop_sound.getState().contains(pyatspi.STATE_SHOWING)
stop_sound.queryAction().doAction(0)
hidden = False
for _ in range(100):
    if not stop_sound.getState().contains(pyatspi.STATE_SHOWING):
        hidden = True
        break
    time.sleep(0.05)
print(f"probe: {answers} answers in {seconds:.0f} s, slowest {slowest * 1000:.0f} ms, {over} over 250 ms; "
      f"stop-sound button showed in {shown_seen} answers; at the end it {'shows' if shows else 'does NOT show'}, "
      f"and pressing it {'hides it' if hidden else 'does NOT hide it'}")
