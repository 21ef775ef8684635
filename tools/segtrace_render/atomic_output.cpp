// AtomicOutput: a file that appears under its name complete or not at all.
#include "tools/segtrace_render/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// Temporary files an interrupt must remove.  The handler only calls unlink,
// which is safe in a signal handler; the names live in fixed buffers.
constexpr int MAX_PENDING = 4;
char pendingNames[MAX_PENDING][PATH_MAX];
volatile sig_atomic_t pendingUsed[MAX_PENDING];

extern "C" void removePendingAndDie(int signalNumber) {
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (pendingUsed[i]) unlink(pendingNames[i]);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installHandlersOnce() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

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

std::string describe(const std::string& path, int error) {
    return "cannot write '" + path + "': " + std::strerror(error);
}

// The permissions an ordinary new file would get: 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AtomicOutput::~AtomicOutput() { discard(); }

bool AtomicOutput::create(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    published_ = false;

    // The rename replaces whatever has the name: a link, a device or a pipe
    // would be replaced rather than written through.  Only plain files are.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            error = describe(path, EISDIR);
        } else if (S_ISLNK(info.st_mode)) {
            error = "cannot write '" + path + "': it is a symbolic link (name the file itself)";
        } else {
            error = "cannot write '" + path + "': not a regular file";
        }
        return false;
    }

    const size_t slash = path.rfind('/');
    const std::string folder = (slash == std::string::npos) ? "" : path.substr(0, slash + 1);
    const std::string base = (slash == std::string::npos) ? path : path.substr(slash + 1);
    if (base.empty()) {
        error = describe(path, EISDIR);
        return false;
    }
    std::string pattern = folder + "." + base + ".XXXXXX";

    installHandlersOnce();
    // Signals are held while the name is created and registered, so an
    // interrupt cannot fall between the two and leave the file behind.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signalNumber);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    const int fd = mkstemp(&pattern[0]);
    const int savedErrno = errno;
    if (fd >= 0) slot_ = addPending(pattern);
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    if (fd < 0) {
        error = describe(path, savedErrno);
        return false;
    }
    tempPath_ = pattern;
    if (fchmod(fd, newFileMode()) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
        error = describe(path, errno);
        close(fd);
        discard();
        return false;
    }
    return true;
}

bool AtomicOutput::finish(std::string& error) {
    if (!stream_) {
        error = describe(path_, EBADF);
        return false;
    }
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int savedErrno = errno;
    if (ok && fsync(fileno(stream_)) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    stream_ = nullptr;
    if (!ok) {
        error = describe(path_, savedErrno ? savedErrno : EIO);
        discard();
    }
    return ok;
}

bool AtomicOutput::publish(std::string& error) {
    if (tempPath_.empty() || stream_) {
        error = describe(path_, EBADF);
        return false;
    }
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        error = describe(path_, errno);
        discard();
        return false;
    }
    removePending(slot_);
    slot_ = -1;
    tempPath_.clear();
    published_ = true;
    return true;
}

void AtomicOutput::unpublish() {
    if (published_) unlink(path_.c_str());
    published_ = false;
}

void AtomicOutput::discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    removePending(slot_);
    slot_ = -1;
}
