// exr_floats FILE.exr: the R, G, B channels of an OpenEXR file as raw 32-bit floats, rows top first, on stdout.
#include <ImfArray.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <cstdio>
#include <exception>
#include <vector>

// Reads the data window of one OpenEXR file into an interleaved RGB float buffer and writes a text
// line with width and height, then the raw floats in the machine's byte order. Wrong usage exits
// with 2, a missing channel or a library exception with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: exr_floats FILE.exr\n");
        return 2;
    }
    try {
        Imf::InputFile file(argv[1]);
        const Imath::Box2i window = file.header().dataWindow();
        // The window's max is inclusive: x from 0 to 9 is ten pixels.
        const int width = window.max.x - window.min.x + 1;
        const int height = window.max.y - window.min.y + 1;
        std::vector<float> rgb(static_cast<size_t>(width) * height * 3);
        Imf::FrameBuffer buffer;
        const size_t xStride = 3 * sizeof(float);
        const size_t yStride = xStride * width;
        // OpenEXR finds pixel (x, y) at base + x * xStride + y * yStride in absolute coordinates,
        // so the window's minimum is subtracted to make its first pixel land on rgb[0].
        char* base = reinterpret_cast<char*>(rgb.data()) - window.min.x * xStride - window.min.y * yStride;
        for (int channel = 0; channel < 3; ++channel) {
            const char* name = channel == 0 ? "R" : channel == 1 ? "G" : "B";
            // Without this check OpenEXR would fill the absent channel with a default value and
            // report no error.
            if (!file.header().channels().findChannel(name)) {
                std::fprintf(stderr, "exr_floats: no channel %s\n", name);
                return 1;
            }
            buffer.insert(name, Imf::Slice(Imf::FLOAT, base + channel * sizeof(float), xStride, yStride));
        }
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        std::printf("%d %d\n", width, height);
        std::fwrite(rgb.data(), sizeof(float), rgb.size(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exr_floats: %s\n", e.what());
        return 1;
    }
    return 0;
}
