// writePng: an 8-bit RGB picture as a PNG file, through libpng.
#include "tools/segtrace_render/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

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
bool encode(png_structp png, png_infop info, const uint8_t* rgb, uint32_t width, uint32_t height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, nullptr, onPngWrite, onPngFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t row = 0; row < height; ++row) {
        png_write_row(png, rgb + static_cast<size_t>(row) * width * 3);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePng(FILE* file, const uint8_t* rgb, uint32_t width, uint32_t height, std::string& error) {
    PngErrorState state{};
    state.file = file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (!png) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    const bool ok = info && encode(png, info, rgb, width, height);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok && state.writeErrno) {
        error = std::strerror(state.writeErrno);
    } else if (!ok) {
        error = std::string("PNG encoding failed: ") + (state.message[0] ? state.message : "out of memory");
    }
    return ok;
}
