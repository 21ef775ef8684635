// OutputFiles: every file of one run, checked before the work, written whole after it, then put in place.
#include "io/picture_files/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

namespace {

// The signals that end the program and can be caught: each removes the
// temporary files, then ends the program as it would have without us.
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

// Temporary files a signal must remove.  The handler only calls unlink, which
// is safe in a signal handler; the names live in fixed buffers.
constexpr int MAX_PENDING = 16;
char pendingNames[MAX_PENDING][PATH_MAX];
volatile sig_atomic_t pendingUsed[MAX_PENDING];

extern "C" void removePendingAndEnd(int signalNumber) {
    const int savedErrno = errno;
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (pendingUsed[i]) unlink(pendingNames[i]);
    }
    errno = savedErrno;
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Holds the ending signals while a temporary file is created and registered
// (or created and removed), so that none can fall between the two.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : ENDING_SIGNALS) sigaddset(&held, signalNumber);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
    ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// The handler that removes the temporary files, for as long as commit()
// runs: installed only over a signal's default action (a signal the program
// ignores stays ignored, one it handles keeps its handler), and the previous
// actions put back afterwards.
class EndingSignalsCaught {
public:
    EndingSignalsCaught() {
        const EndingSignalsHeld held;
        for (size_t i = 0; i < COUNT; ++i) {
            installed_[i] = false;
            if (sigaction(ENDING_SIGNALS[i], nullptr, &previous_[i]) != 0) continue;
            if ((previous_[i].sa_flags & SA_SIGINFO) || previous_[i].sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = removePendingAndEnd;
            sigemptyset(&action.sa_mask);
            for (const int other : ENDING_SIGNALS) sigaddset(&action.sa_mask, other);
            installed_[i] = sigaction(ENDING_SIGNALS[i], &action, nullptr) == 0;
        }
    }
    ~EndingSignalsCaught() {
        const EndingSignalsHeld held;
        for (size_t i = 0; i < COUNT; ++i) {
            if (installed_[i]) sigaction(ENDING_SIGNALS[i], &previous_[i], nullptr);
        }
    }
    EndingSignalsCaught(const EndingSignalsCaught&) = delete;
    EndingSignalsCaught& operator=(const EndingSignalsCaught&) = delete;

private:
    static constexpr size_t COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
    struct sigaction previous_[COUNT];
    bool installed_[COUNT];
};

int addPending(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (!pendingUsed[i]) {
            std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
            pendingUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void removePending(int slot) {
    if (slot >= 0) pendingUsed[slot] = 0;
}

std::string cannotWrite(const std::string& path, const std::string& reason) {
    return "cannot write '" + path + "': " + reason;
}

// The permissions an ordinary new file would get: 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Why `path` cannot be the name of a new plain file, or "" if it can be: a
// rename would replace a link, a device or a pipe rather than write through it,
// so only plain files are replaced.
std::string nameProblem(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return "";
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link (name the file itself)";
    return "not a regular file";
}

// The mkstemp pattern of a temporary file beside `path`: ".NAME.XXXXXX" in its
// folder, NAME cut short where the whole would be longer than a name may be
// (so that every name that may be written has a temporary one); "" when the
// path names no file (it ends in a slash).
std::string temporaryPattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = (slash == std::string::npos) ? "" : path.substr(0, slash + 1);
    std::string base = (slash == std::string::npos) ? path : path.substr(slash + 1);
    if (base.empty()) return "";
    const size_t around = std::strlen(".") + std::strlen(".XXXXXX");
    if (base.size() + around > NAME_MAX) base.resize(NAME_MAX - around);
    return folder + "." + base + ".XXXXXX";
}

}  // namespace

void reportWriteSignalsAsErrors() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

OutputFiles::~OutputFiles() {
    for (Output& output : outputs_) removeTemporary(output);
}

void OutputFiles::add(const std::string& path, OutputWriter write) {
    Output output;
    output.path = path;
    output.write = std::move(write);
    outputs_.push_back(std::move(output));
}

bool OutputFiles::check(std::string& error) const {
    for (const Output& output : outputs_) {
        std::string problem = nameProblem(output.path);
        std::string pattern = temporaryPattern(output.path);
        if (problem.empty() && pattern.empty()) problem = std::strerror(EISDIR);
        if (problem.empty()) {
            // The folder takes a new file if a probe can be made there.
            const EndingSignalsHeld held;
            const int fd = mkstemp(&pattern[0]);
            if (fd < 0) {
                problem = std::strerror(errno);
            } else {
                unlink(pattern.c_str());
                close(fd);
            }
        }
        if (!problem.empty()) {
            error = cannotWrite(output.path, problem);
            return false;
        }
    }
    return true;
}

bool OutputFiles::writeTemporary(Output& output) {
    std::string pattern = temporaryPattern(output.path);
    if (pattern.empty()) {
        output.failure = std::strerror(EISDIR);
        return false;
    }
    int fd = -1;
    {
        const EndingSignalsHeld held;
        fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            output.failure = std::strerror(errno);
            return false;
        }
        output.slot = addPending(pattern);
        output.temporaryPath = pattern;
        if (output.slot < 0) {
            close(fd);
            output.failure = "too many files open at once";
            removeTemporary(output);
            return false;
        }
    }
    FILE* file = nullptr;
    if (fchmod(fd, newFileMode()) != 0 || (file = fdopen(fd, "wb")) == nullptr) {
        output.failure = std::strerror(errno);
        close(fd);
        removeTemporary(output);
        return false;
    }

    std::string reason;
    bool ok = output.write(OutputTarget{file, output.temporaryPath.c_str()}, reason);
    if (ok && (std::fflush(file) != 0 || std::ferror(file))) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && fsync(fileno(file)) != 0) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok) {
        output.failure = reason.empty() ? "write failed" : reason;
        removeTemporary(output);
    }
    return ok;
}

void OutputFiles::removeTemporary(Output& output) {
    if (!output.temporaryPath.empty()) unlink(output.temporaryPath.c_str());
    output.temporaryPath.clear();
    removePending(output.slot);
    output.slot = -1;
}

bool OutputFiles::commit(std::string& report) {
    const EndingSignalsCaught caught;
    for (Output& output : outputs_) {
        output.failure.clear();
        writeTemporary(output);
    }
    const bool abandoned =
        allOrNone_ && std::any_of(outputs_.begin(), outputs_.end(), [](const Output& o) { return !o.failure.empty(); });
    if (abandoned) {
        for (Output& output : outputs_) removeTemporary(output);
    }
    // Every output is complete before the first is placed, so that the
    // placing takes no longer than a few renames.
    for (Output& output : outputs_) {
        if (output.temporaryPath.empty()) continue;
        // The name may have become a folder, a link or a pipe during the work.
        std::string problem = nameProblem(output.path);
        if (problem.empty() && std::rename(output.temporaryPath.c_str(), output.path.c_str()) != 0) {
            problem = std::strerror(errno);
        }
        if (!problem.empty()) {
            output.failure = problem;
            removeTemporary(output);
            continue;
        }
        removePending(output.slot);
        output.slot = -1;
        output.temporaryPath.clear();
    }

    std::string failures;
    std::string written;
    for (const Output& output : outputs_) {
        if (!output.failure.empty()) {
            failures += (failures.empty() ? "" : "; ") + cannotWrite(output.path, output.failure);
        } else if (!abandoned) {
            written += (written.empty() ? "written: '" : ", '") + output.path + "'";
        }
    }
    if (failures.empty()) return true;
    report = failures + "; " + (written.empty() ? "nothing written" : written);
    return false;
}
