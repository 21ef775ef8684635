// writeExr read back through OpenEXR's own reader: header, channels, attributes and every value's bits.
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfStringAttribute.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/float_bits.h"
#include "io/picture_files/exr_writer.h"

namespace {

// A named temporary file, removed at the end.
class TempFile {
public:
    // mkstemp replaces the six X characters in place, so path_ itself must be passed as a writable
    // buffer; afterwards it holds the real name.
    TempFile() : path_(testing::TempDir() + "exr_writer_test_XXXXXX") {
        const int fd = mkstemp(&path_[0]);
        EXPECT_GE(fd, 0);
        // Only the name is needed from here on: the empty file stays on disk and is reopened by
        // path, once to write and once to read.
        if (fd >= 0) close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Every kind of float an unclamped mean could hold, then random bit patterns.
void fillImage(Image& image) {
    // The two NaNs carry payloads and different signs, so a writer that replaced them with a
    // standard NaN would be caught by the comparison of bits.
    const float specials[] = {floatFromBits(0x7fc00001), floatFromBits(0xffc12345), INFINITY, -INFINITY, -0.0f, 0.0f,
                              0x1p-149f, -0x1p-140f, FLT_MIN, FLT_MAX, -FLT_MAX, 1.0f, 0.5f, 2.75f, -3.0f,
                              1e-30f, 65504.0f, 65520.0f};   // the last beyond what a half can hold
    const size_t count = sizeof specials / sizeof specials[0];
    uint32_t state = 2463534242u;
    // The pixels are walked as one flat array of floats, which relies on each pixel being exactly
    // three adjacent floats in the order r, g, b.
    float* values = &image.pixels[0].r;
    const size_t total = static_cast<size_t>(image.width) * image.height * 3;
    for (size_t i = 0; i < total; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The 18 special values fill the first six pixels; a 1 x 1 image gets only the first
        // three. After them red (i % 3 == 0) is an ordinary value from 0 to 1, and green and blue
        // are arbitrary bit patterns, NaNs included.
        values[i] = i < count ? specials[i] : (i % 3 ? floatFromBits(state) : static_cast<float>(state) * 0x1p-32f);
    }
}

struct Size {
    uint32_t width, height;
};

class ExrWriter : public testing::TestWithParam<Size> {};

// 1 × 1, one ZIP block of 16 lines in part, several blocks and a part one.
TEST_P(ExrWriter, ReadsBackAsThreeFloatChannelsWithEveryValuesBits) {
    const Size size = GetParam();
    Image image(size.width, size.height);
    fillImage(image);
    const TextEntries text = {{"Software", "segtrace-render 9.9"}, {"Scene", "a b\\xc3.json"}, {"Passes", "12"}};

    TempFile file;
    FILE* stream = std::fopen(file.path().c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::string error;
    const bool written = writeExr(stream, image, text, error);
    // The stream is closed before the result is looked at, so that a failed write does not leave
    // it open, and so that buffered bytes are on file before the reader opens it.
    ASSERT_EQ(std::fclose(stream), 0);
    ASSERT_TRUE(written) << error;

    Imf::InputFile in(file.path().c_str());
    const Imf::Header& header = in.header();
    const Imath::Box2i window = header.dataWindow();
    EXPECT_EQ(window.min.x, 0);
    EXPECT_EQ(window.min.y, 0);
    // The data window's max is inclusive, hence the - 1: an image 7 wide ends at 6.
    EXPECT_EQ(window.max.x, static_cast<int>(size.width) - 1);
    EXPECT_EQ(window.max.y, static_cast<int>(size.height) - 1);
    EXPECT_EQ(header.displayWindow(), window);
    EXPECT_EQ(header.compression(), Imf::ZIP_COMPRESSION);
    std::vector<std::string> channels;
    for (auto c = header.channels().begin(); c != header.channels().end(); ++c) {
        channels.push_back(c.name());
        EXPECT_EQ(c.channel().type, Imf::FLOAT) << c.name();
    }
    EXPECT_EQ(channels, (std::vector<std::string>{"B", "G", "R"}));   // OpenEXR keeps them sorted by name
    for (const auto& [key, value] : text) {
        const auto* attribute = header.findTypedAttribute<Imf::StringAttribute>(key);
        ASSERT_NE(attribute, nullptr) << key;
        EXPECT_EQ(attribute->value(), value);
    }

    // The 42 is a filler that makes a value the reader never stored show up as a mismatch.
    std::vector<float> read(static_cast<size_t>(size.width) * size.height * 3, 42.0f);
    char* base = reinterpret_cast<char*>(read.data());
    Imf::FrameBuffer frame;
    const char* names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        // Channel c of pixel (x, y) lands at c + 3 * (x + y * width) floats from base, the layout
        // fillImage used. At width 7, green of pixel (2, 1) is float 1 + 3 * 9 = 28.
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), 3 * sizeof(float),
                                          3 * sizeof(float) * size.width));
    }
    in.setFrameBuffer(frame);
    in.readPixels(0, static_cast<int>(size.height) - 1);
    const float* written_values = &image.pixels[0].r;
    int wrong = 0;
    for (size_t i = 0; i < read.size() && wrong < 10; ++i) {
        // Bits are compared because NaN differs from itself as a float, and because -0.0f equals
        // 0.0f, which would hide a lost sign.
        if (bitsOf(read[i]) != bitsOf(written_values[i])) {
            ADD_FAILURE() << "value " << i << ": 0x" << std::hex << bitsOf(read[i]) << " read, 0x"
                          << bitsOf(written_values[i]) << " written";
            ++wrong;
        }
    }
}

// With 16 lines to a block, 37 lines make two full blocks and one of 5.
INSTANTIATE_TEST_SUITE_P(Sizes, ExrWriter, testing::Values(Size{1, 1}, Size{7, 3}, Size{300, 37}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// A full disk, unbuffered so that the first write fails: a false return and the system's reason.
TEST(ExrWriterFailure, AFullDiskIsReportedWithItsReason) {
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // setvbuf has to come before any other operation on the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    Image image(64, 64);
    std::string error;
    EXPECT_FALSE(writeExr(full, image, {}, error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    std::fclose(full);
}

}  // namespace
