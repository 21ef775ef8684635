// readPfm: a colour PFM file of a given size, as written by --float, for comparing a render against it.
#include "io/picture_files/pfm_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The header's three fields after "PF": width, height and scale, each ended
// by one whitespace byte (the last one ends the header).  Returns the body's
// offset, or 0 when the text is no such header.
size_t parseHeader(const char* text, size_t size, unsigned long long& width, unsigned long long& height,
                   std::string& scale) {
    if (size < 3 || text[0] != 'P' || text[1] != 'F' || !std::isspace(static_cast<unsigned char>(text[2]))) return 0;
    size_t at = 3;
    std::string fields[3];
    for (int field = 0; field < 3; ++field) {
        while (at < size && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        while (at < size && !std::isspace(static_cast<unsigned char>(text[at])) && fields[field].size() < 32) {
            fields[field] += text[at++];
        }
        if (fields[field].empty() || at >= size || !std::isspace(static_cast<unsigned char>(text[at]))) return 0;
        ++at;
    }
    for (int field = 0; field < 2; ++field) {
        if (fields[field].find_first_not_of("0123456789") != std::string::npos || fields[field].size() > 10) return 0;
    }
    width = std::stoull(fields[0]);
    height = std::stoull(fields[1]);
    scale = fields[2];
    return at;
}

}  // namespace

bool readPfm(const std::string& path, uint32_t width, uint32_t height, std::vector<float>& rgb, std::string& error) {
    // A colour PFM ("PF"), little endian (a negative scale), unscaled (its
    // magnitude 1, however written: -1, -1.0, -1e0), of the size rendered.
    const size_t rowFloats = static_cast<size_t>(width) * 3;
    const size_t bodyBytes = rowFloats * height * sizeof(float);
    constexpr size_t MAX_HEADER = 3 + 3 * 33;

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
    // The longest header, the body and one byte more, to see that it ends there.
    std::vector<char> data(MAX_HEADER + bodyBytes + 1);
    int readErrno = 0;
    const size_t used = readUpTo(fd, data.data(), data.size(), readErrno);
    close(fd);
    if (readErrno != 0) return fail(path, std::strerror(readErrno), error);
    if (used >= 2 && data[0] == 'P' && data[1] == 'f') return fail(path, "is a greyscale PFM, not a colour one", error);
    unsigned long long fileWidth = 0, fileHeight = 0;
    std::string scaleText;
    const size_t body = parseHeader(data.data(), std::min(used, MAX_HEADER), fileWidth, fileHeight, scaleText);
    if (body == 0) return fail(path, "is not a colour PFM file", error);
    if (fileWidth != width || fileHeight != height) {
        return fail(path, "is " + std::to_string(fileWidth) + "x" + std::to_string(fileHeight) + ", not the " +
                              std::to_string(width) + "x" + std::to_string(height) + " rendered", error);
    }
    char* end = nullptr;
    const double scale = std::strtod(scaleText.c_str(), &end);
    if (*end != '\0' || !std::isfinite(scale) || scale == 0.0) {
        return fail(path, "has no valid scale ('" + scaleText + "')", error);
    }
    if (scale > 0.0) return fail(path, "is big-endian (its scale is positive); only little-endian PFMs are read", error);
    if (scale != -1.0) return fail(path, "has scale " + scaleText + "; only unscaled PFMs (scale -1) are read", error);
    const size_t bodyUsed = used - body;
    if (bodyUsed != bodyBytes) {
        return fail(path, bodyUsed < bodyBytes ? "ends early" : "has data after the last row", error);
    }
    rgb.resize(rowFloats * height);
    for (uint32_t row = 0; row < height; ++row) {
        // File row 0 is the picture's bottom row.
        std::memcpy(&rgb[static_cast<size_t>(height - 1 - row) * rowFloats], &data[body + row * rowFloats * sizeof(float)],
                    rowFloats * sizeof(float));
    }
    for (const float v : rgb) {
        if (!std::isfinite(v)) return fail(path, "holds a value that is not finite", error);
    }
    return true;
}
