"""What the terminal end-to-end tests share: checks that are counted rather
than raised, so that one run reports every failure; waiting for a condition;
reading what a run left behind (its exit status file, its state)."""
import json
import os
import time

failures = []


def check(condition, message):
    print("ok:" if condition else "FAIL:", message, flush=True)
    if not condition:
        failures.append(message)
    return condition


def wait_for(condition, timeout=5.0, step=0.05):
    """The condition's first true value within `timeout` seconds, else its
    last value."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def exit_status(directory, timeout=5.0):
    """The status the shell around a run wrote to `directory`/status, or None."""
    path = os.path.join(directory, "status")
    if not wait_for(lambda: os.path.exists(path) and open(path).read().strip(), timeout):
        return None
    return int(open(path).read())


def read_state(path):
    with open(path) as f:
        return json.load(f)


def report():
    """The process's exit status: 1 when any check failed."""
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0
