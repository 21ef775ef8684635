// exr_read FILE.exr OUT.pfm: an OpenEXR file through OpenEXR's reader, for the render tests: its R, G, B float
// channels as a PFM (the layout segtrace-render's --float writes) and its header on standard output.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfStringAttribute.h>

#include <cstdio>
#include <exception>
#include <vector>

// Prints the data window, channels and string attributes, then has OpenEXR fill one interleaved
// RGB array, converting to float where needed, and writes that array out. The window is read first
// because the array's size and its base address both follow from it. Exit code 2 means wrong
// arguments, 1 a failure to read or write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: exr_read FILE.exr OUT.pfm\n");
        return 2;
    }
    try {
        Imf::InputFile in(argv[1]);
        const Imf::Header& header = in.header();
        const Imath::Box2i window = header.dataWindow();
        const int width = window.max.x - window.min.x + 1;
        const int height = window.max.y - window.min.y + 1;
        std::printf("window %d %d %d %d\n", window.min.x, window.min.y, window.max.x, window.max.y);
        for (auto c = header.channels().begin(); c != header.channels().end(); ++c) {
            std::printf("channel %s %s\n", c.name(), c.channel().type == Imf::FLOAT ? "float"
                                                     : c.channel().type == Imf::HALF ? "half" : "uint");
        }
        for (auto a = header.begin(); a != header.end(); ++a) {
            if (const auto* text = dynamic_cast<const Imf::StringAttribute*>(&a.attribute())) {
                std::printf("text %s=%s\n", a.name(), text->value().c_str());
            }
        }

        std::vector<float> rgb(static_cast<size_t>(width) * height * 3);
        // OpenEXR addresses a pixel as base + x * xStride + y * yStride in absolute coordinates,
        // so base is shifted to put the window's first pixel at rgb[0]. With min (2, 1) and width
        // 4 the shift is (2 + 4) * 12 = 72 bytes, just what 2 * 12 + 1 * 48 adds back.
        char* base = reinterpret_cast<char*>(rgb.data()) - (window.min.x + window.min.y * width) * 3 * sizeof(float);
        Imf::FrameBuffer frame;
        const char* names[3] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c) {
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), 3 * sizeof(float),
                                              3 * sizeof(float) * width));
        }
        in.setFrameBuffer(frame);
        in.readPixels(window.min.y, window.max.y);

        FILE* out = std::fopen(argv[2], "wb");
        if (!out) return 1;
        std::fprintf(out, "PF\n%d %d\n-1.0\n", width, height);
        // PFM stores the bottom row first, so rows go out in reverse; 12 is the bytes of three
        // floats.
        for (int row = height; row-- > 0;) std::fwrite(&rgb[static_cast<size_t>(row) * width * 3], 12, width, out);
        return std::fclose(out) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exr_read: %s\n", e.what());
        return 1;
    }
}
