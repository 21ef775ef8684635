"""A program run with a standard output that cannot be written: closed, or the full device /dev/full."""
import os
import subprocess

REASONS = {"full": "No space left on device", "closed": "Bad file descriptor"}


def run_with_unwritable_stdout(command, how, cwd=None):
    """`command` run with standard output `how` ("full" or "closed"); returns (status, stderr)."""
    if how == "closed":
        process = subprocess.Popen([str(word) for word in command], cwd=cwd, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True, preexec_fn=lambda: os.close(1))
    else:
        with open("/dev/full", "w") as full:
            process = subprocess.Popen([str(word) for word in command], cwd=cwd, stdout=full,
                                       stderr=subprocess.PIPE, text=True)
    err = process.communicate(timeout=60)[1]
    return process.returncode, err
