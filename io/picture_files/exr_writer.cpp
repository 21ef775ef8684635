// writeExr: the unclamped linear image as an OpenEXR file of 32-bit float channels.
#include "io/picture_files/exr_writer.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>

static_assert(sizeof(Color) == 3 * sizeof(float), "a row of Color is a row of float RGB triples");

namespace {

// OpenEXR's output stream over a stdio stream (the output's temporary file).
// A failed call keeps its errno, the reason the writer reports.
class StdioStream : public Imf::OStream {
public:
    explicit StdioStream(FILE* file) : Imf::OStream("EXR output"), file_(file) {}

    void write(const char c[], int n) override {
        if (std::fwrite(c, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) fail();
    }
    uint64_t tellp() override {
        const off_t at = ftello(file_);
        if (at < 0) fail();
        return static_cast<uint64_t>(at);
    }
    void seekp(uint64_t pos) override {
        if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) fail();
    }

    int failedErrno() const { return failedErrno_; }

private:
    [[noreturn]] void fail() {
        failedErrno_ = errno ? errno : EIO;
        throw std::runtime_error(std::strerror(failedErrno_));
    }

    FILE* file_;
    int failedErrno_ = 0;
};

}  // namespace

bool writeExr(FILE* file, const Image& image, const TextEntries& text, std::string& error) {
    StdioStream stream(file);
    try {
        Imf::Header header(static_cast<int>(image.width), static_cast<int>(image.height));
        header.compression() = Imf::ZIP_COMPRESSION;
        for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
        for (const auto& [key, value] : text) header.insert(key, Imf::StringAttribute(value));

        // The slices read the image in place: pixel (x, y) at base + x × xStride + y × yStride.
        char* base = reinterpret_cast<char*>(image.pixels.get());
        const size_t xStride = sizeof(Color);
        const size_t yStride = sizeof(Color) * image.width;
        Imf::FrameBuffer frame;
        frame.insert("R", Imf::Slice(Imf::FLOAT, base + offsetof(Color, r), xStride, yStride));
        frame.insert("G", Imf::Slice(Imf::FLOAT, base + offsetof(Color, g), xStride, yStride));
        frame.insert("B", Imf::Slice(Imf::FLOAT, base + offsetof(Color, b), xStride, yStride));

        {
            Imf::OutputFile out(stream, header);
            out.setFrameBuffer(frame);
            out.writePixels(static_cast<int>(image.height));
        }   // closing writes the scan lines' offsets, and reports no failure: the stream does
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        error = stream.failedErrno() ? std::strerror(stream.failedErrno())
                                     : std::string("EXR encoding failed: ") + e.what();
        return false;
    }
    if (stream.failedErrno()) {
        error = std::strerror(stream.failedErrno());
        return false;
    }
    return true;
}
