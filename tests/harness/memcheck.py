"""Runs a program under valgrind's memcheck and reads its report: errors, leaks by who allocated, heap totals."""
import re
import subprocess

from harness import programs

SOURCE_ROOT = programs.SOURCE_ROOT

OPTIONS = [
    "--tool=memcheck", "--error-exitcode=99", "--track-origins=yes", "--num-callers=40",
    # glibc's malloc on i386 returns 16-byte aligned blocks and g++ counts on it (its default new alignment
    # is 16 here), so aligned SSE stores may go to new[]'s memory; memcheck's own default would be 8.
    "--alignment=16",
    "--leak-check=full", "--show-leak-kinds=all", "--errors-for-leak-kinds=definite,indirect,possible",
    # Full source paths in stacks, so that the program's own frames can be told from the libraries'.
    "--fullpath-after=",
]

# A frame of an allocation stack that is the allocator, the C and C++ runtime working for a caller, or the seam
# library's allocation counter passing a call on.
RUNTIME_FRAME = re.compile(r"\(in /usr/libexec/valgrind/|\(in [^)]*/lib(c|stdc\+\+)\.so|\(\./|/tests/seams/")


class Report:
    def __init__(self, status, stdout, log_text):
        self.status = status
        self.stdout = stdout
        self.log = log_text
        summary = re.search(r"ERROR SUMMARY: ([\d,]+) errors", log_text)
        self.errors = number(summary.group(1)) if summary else None
        usage = re.search(r"total heap usage: ([\d,]+) allocs, ([\d,]+) frees, ([\d,]+) bytes allocated", log_text)
        self.allocs, self.frees, self.bytes_allocated = (number(g) for g in usage.groups()) if usage else (None,) * 3
        in_use = re.search(r"in use at exit: ([\d,]+) bytes in ([\d,]+) blocks", log_text)
        self.bytes_in_use, self.blocks_in_use = (number(g) for g in in_use.groups()) if in_use else (None, None)

    def records(self):
        """Each loss record or error as (headline, [stack frame lines])."""
        found = []
        lines = [re.sub(r"^==\d+== ?", "", line) for line in self.log.splitlines()]
        for i, line in enumerate(lines):
            if re.match(r"[A-Z0-9]", line) and i + 1 < len(lines) and lines[i + 1].lstrip().startswith("at 0x"):
                stack = []
                for frame in lines[i + 1:]:
                    if not re.match(r"\s+(at|by) 0x", frame):
                        break
                    stack.append(frame.strip())
                found.append((line, stack))
        return found

    def own_allocations(self):
        """The loss records, of any kind (still reachable ones too), whose memory the program's own code
        allocated: the first frame above the allocator and the runtime is in this source tree."""
        own = []
        for headline, stack in self.records():
            if "loss record" not in headline:
                continue
            callers = [frame for frame in stack if not RUNTIME_FRAME.search(frame)]
            if callers and "(" + SOURCE_ROOT + "/" in callers[0]:
                own.append((headline, stack))
        return own


def number(text):
    return int(text.replace(",", ""))


def start(command, env, log_path, suppressions=programs.MEMCHECK_SUPPRESSIONS):
    """Starts `command` under memcheck; finish(process, log_path) waits for it and reads the report."""
    return subprocess.Popen(["valgrind", *OPTIONS, "--suppressions=" + suppressions, "--log-file=" + str(log_path),
                             *command], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, text=True, start_new_session=True)


def finish(process, log_path, timeout):
    try:
        out, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise
    with open(log_path) as log:
        return Report(process.returncode, out, log.read())
