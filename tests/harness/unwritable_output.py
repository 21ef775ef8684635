"""A program run with a standard output that cannot be written: closed, the full device /dev/full, or a pipe whose
reading end is closed."""
import os
import subprocess

REASONS = {"full": "No space left on device", "closed": "Bad file descriptor", "closed_pipe": "Broken pipe"}


def run_with_unwritable_stdout(command, how, cwd=None):
    """`command` run with standard output `how` (a key of REASONS); returns (status, stderr)."""
    if how == "closed":
        process = subprocess.Popen([str(word) for word in command], cwd=cwd, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True, preexec_fn=lambda: os.close(1))
    elif how == "closed_pipe":
        reader, writer = os.pipe()
        os.close(reader)
        process = subprocess.Popen([str(word) for word in command], cwd=cwd, stdout=writer, stderr=subprocess.PIPE,
                                   text=True)
        os.close(writer)
    else:
        with open("/dev/full", "w") as full:
            process = subprocess.Popen([str(word) for word in command], cwd=cwd, stdout=full,
                                       stderr=subprocess.PIPE, text=True)
    err = process.communicate(timeout=60)[1]
    return process.returncode, err
