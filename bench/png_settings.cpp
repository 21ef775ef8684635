// The PNG encoder's settings against each other: a picture read back and written again at zlib levels, strategies
// and row filters, its size and the best CPU time of three encodings of each.
//
// Usage: segtrace-png-settings PICTURE.png...
// segtrace-render writes at level 1 without filters (io/picture_files/png_writer.cpp); libpng's default is
// level 6 with a filter chosen per row.  Every encoding holds the same pixels; only its size and time differ.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Setting {
    const char* name;
    int level;      // -1: libpng's default
    int strategy;   // -1: libpng's default
    int filters;    // -1: libpng's default
};

constexpr Setting SETTINGS[] = {
    {"default (level 6, adaptive filters)", -1, -1, -1},
    {"level 1, adaptive filters", 1, -1, -1},
    {"level 1, no filter", 1, -1, PNG_FILTER_NONE},
    {"level 3, no filter", 3, -1, PNG_FILTER_NONE},
    {"level 6, no filter", 6, -1, PNG_FILTER_NONE},
    {"level 1, sub filter", 1, -1, PNG_FILTER_SUB},
    {"level 1, up filter", 1, -1, PNG_FILTER_UP},
    {"run lengths, no filter", 1, Z_RLE, PNG_FILTER_NONE},
    {"Huffman only, no filter", 1, Z_HUFFMAN_ONLY, PNG_FILTER_NONE},
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

extern "C" void countBytes(png_structp png, png_bytep, png_size_t length) {
    *static_cast<size_t*>(png_get_io_ptr(png)) += length;
}

extern "C" void flushNothing(png_structp) {}

// The encoded size; no file is written.
size_t encodedSize(const std::vector<png_byte>& rgb, png_uint_32 width, png_uint_32 height, const Setting& s) {
    size_t bytes = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, countBytes, flushNothing);
    if (s.level >= 0) png_set_compression_level(png, s.level);
    if (s.strategy >= 0) png_set_compression_strategy(png, s.strategy);
    if (s.filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 row = 0; row < height; ++row) png_write_row(png, &rgb[static_cast<size_t>(row) * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, argv[i])) {
            std::fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        std::printf("%s, %u x %u:\n", argv[i], image.width, image.height);
        for (const Setting& s : SETTINGS) {
            size_t bytes = 0;
            double best = 1e30;
            for (int round = 0; round < 3; ++round) {
                const double start = cpuSeconds();
                bytes = encodedSize(rgb, image.width, image.height, s);
                best = std::min(best, cpuSeconds() - start);
            }
            std::printf("  %-38s %10zu bytes %8.3f s\n", s.name, bytes, best);
        }
    }
    return 0;
}
