// writePfm: the unclamped linear image as a colour PFM file.
#include "io/picture_files/pfm_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

static_assert(sizeof(Color) == 3 * sizeof(float), "a row of Color is a row of float RGB triples");

namespace {

bool littleEndianHost() {
    const uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

}  // namespace

bool writePfm(FILE* file, const Image& image, std::string& error) {
    if (!littleEndianHost()) {   // the file is declared little endian; x86 always is
        error = "PFM files are written little endian only";
        return false;
    }
    if (std::fprintf(file, "PF\n%u %u\n-1.0\n", image.width, image.height) < 0) {
        error = std::strerror(errno);
        return false;
    }
    for (uint32_t row = image.height; row-- > 0;) {
        const Color* line = &image.at(0, row);
        if (std::fwrite(line, sizeof(Color), image.width, file) != image.width) {
            error = std::strerror(errno);
            return false;
        }
    }
    return true;
}
