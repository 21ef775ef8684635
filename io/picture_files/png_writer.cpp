// writePng: an 8-bit RGB picture as a PNG file with its colour and text chunks, through libpng.
#include "io/picture_files/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

struct PngErrorState {
    FILE* file;
    int writeErrno;   // errno of the write that failed, 0 if none did
    char message[256];
};

// libpng's own writer reports a failed write as "Write Error"; this one keeps
// the reason (a full disk, a file size limit) for the message.
extern "C" void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (std::fwrite(data, 1, length, state->file) != length) {
        state->writeErrno = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

extern "C" void onPngFlush(png_structp) {}

extern "C" void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

extern "C" void onPngWarning(png_structp, png_const_charp) {}

// Everything libpng may jump out of lives here, with no objects that need
// destructors, so the longjmp back to the setjmp below skips nothing.
bool encode(png_structp png, png_infop info, const uint8_t* rgb, uint32_t width, uint32_t height, Transfer transfer,
            png_textp text, int textCount) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, nullptr, onPngWrite, onPngFlush);
    // zlib's fastest level on unfiltered rows: on the noisy, mostly dark
    // pictures here libpng's default (level 6, a filter chosen per row) costs
    // several times the work and seldom makes the file smaller (docs/performance.md).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (transfer == Transfer::Srgb) {
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else {
        png_set_gAMA_fixed(png, info, PNG_FP_1);
    }
    png_set_text(png, info, text, textCount);
    png_write_info(png, info);
    for (uint32_t row = 0; row < height; ++row) {
        png_write_row(png, rgb + static_cast<size_t>(row) * width * 3);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePng(FILE* file, const uint8_t* rgb, uint32_t width, uint32_t height, Transfer transfer,
              const TextEntries& text, std::string& error) {
    // libpng takes non-const strings; it copies them in png_set_text.
    std::vector<std::string> strings;
    strings.reserve(2 * text.size());
    std::vector<png_text> chunks(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        strings.push_back(text[i].first);
        strings.push_back(text[i].second);
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = &strings[2 * i][0];
        chunks[i].text = &strings[2 * i + 1][0];
        chunks[i].text_length = strings[2 * i + 1].size();
    }
    PngErrorState state{};
    state.file = file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (!png) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    const bool ok = info && encode(png, info, rgb, width, height, transfer, chunks.data(),
                                   static_cast<int>(chunks.size()));
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok && state.writeErrno) {
        error = std::strerror(state.writeErrno);
    } else if (!ok) {
        error = std::string("PNG encoding failed: ") + (state.message[0] ? state.message : "out of memory");
    }
    return ok;
}
