"""Ending a program the tests started in a process group of its own, with whatever it started."""

import contextlib
import os
import signal
import subprocess


def end_process_group(process, seconds=20):
    """Asks the group to end and waits for its leader; then kills whatever the group still holds."""
    if process.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        with contextlib.suppress(subprocess.TimeoutExpired):
            process.wait(timeout=seconds)
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout=seconds)
