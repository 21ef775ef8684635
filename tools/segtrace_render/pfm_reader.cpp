// readPfm: a colour PFM file of a given size, as written by --float, for comparing a render against it.
#include "tools/segtrace_render/pfm_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

bool fail(const std::string& path, const std::string& what, std::string& error) {
    error = "--reference: '" + path + "': " + what;
    return false;
}

// Reads until `count` bytes are in or the file ends; returns how many came.
// `readErrno` is set (non-zero) when a read failed.
size_t readUpTo(int fd, char* buffer, size_t count, int& readErrno) {
    size_t used = 0;
    while (used < count) {
        const ssize_t got = read(fd, buffer + used, count - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readErrno = errno;
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    return used;
}

}  // namespace

bool readPfm(const std::string& path, uint32_t width, uint32_t height, std::vector<float>& rgb, std::string& error) {
    // The header this tool writes, and the only one accepted: colour, little endian.
    const std::string header = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    const size_t rowFloats = static_cast<size_t>(width) * 3;
    const size_t bodyBytes = rowFloats * height * sizeof(float);

    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return fail(path, std::strerror(errno), error);
    if (S_ISDIR(info.st_mode)) return fail(path, "is a folder", error);
    if (!S_ISREG(info.st_mode)) return fail(path, "is not a regular file (a pipe, a device or a socket)", error);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(path, std::strerror(errno), error);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return fail(path, "is not a regular file", error);
    }
    // Read the header's length first, then exactly the body, then check the end.
    std::string head(header.size(), '\0');
    std::vector<char> body(bodyBytes + 1);
    int readErrno = 0;
    const size_t headUsed = readUpTo(fd, &head[0], head.size(), readErrno);
    size_t bodyUsed = 0;
    if (readErrno == 0 && headUsed == head.size() && head == header) {
        bodyUsed = readUpTo(fd, body.data(), body.size(), readErrno);
    }
    close(fd);
    if (readErrno != 0) return fail(path, std::strerror(readErrno), error);
    if (headUsed != head.size() || head != header) {
        if (head.compare(0, 3, "PF\n") != 0) return fail(path, "is not a colour PFM file", error);
        return fail(path, "is not a little-endian PFM of " + std::to_string(width) + "x" + std::to_string(height) +
                              " (the size rendered)", error);
    }
    if (bodyUsed != bodyBytes) {
        return fail(path, bodyUsed < bodyBytes ? "ends early" : "has data after the last row", error);
    }
    rgb.resize(rowFloats * height);
    for (uint32_t row = 0; row < height; ++row) {
        // File row 0 is the picture's bottom row.
        std::memcpy(&rgb[static_cast<size_t>(height - 1 - row) * rowFloats], &body[row * rowFloats * sizeof(float)],
                    rowFloats * sizeof(float));
    }
    for (const float v : rgb) {
        if (!std::isfinite(v)) return fail(path, "holds a value that is not finite", error);
    }
    return true;
}
