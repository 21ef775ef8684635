// segtrace-view's command line: defaults, every option, and the refusals (one line each).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/caption.h"
#include "viewer/viewer_options.h"

namespace {

// Feeds lists of words to the command-line parser and checks either the options it fills in or the
// exact refusal it gives. The tests on options go through this helper, which puts a program name
// in front of the words and lays them out as argc and argv. Accepted lines are judged by the
// option fields, refused ones by the result and the error text. The last test stands apart: it
// calls the window caption's formatter directly and compares whole strings.
ViewerParse parse(std::vector<std::string> words, ViewerOptions& options, std::string& error) {
    words.insert(words.begin(), "segtrace-view");
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which may move the strings. They point into
    // this function's own copy of the words, so they last just for the call. No null follows the
    // last one: argc alone marks the end.
    for (std::string& w : words) argv.push_back(w.data());
    return parseViewerOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(ViewerOptions, Defaults) {
    ViewerOptions options;
    std::string error;
    ASSERT_EQ(parse({}, options, error), ViewerParse::Run) << error;
    EXPECT_EQ(options.scenePath, "");
    EXPECT_EQ(options.width, 512u);
    EXPECT_EQ(options.height, 512u);
    // Zero threads can only be the default, since Refusals has "--threads 0" turned down.
    EXPECT_EQ(options.threads, 0u);
    EXPECT_EQ(options.seed, 0u);
    EXPECT_EQ(options.display.exposure, 0.0);
    EXPECT_EQ(options.display.transfer, Transfer::Linear);
    EXPECT_EQ(options.estimator, Estimator::Demo);
    EXPECT_EQ(options.bounces, 16u);
}

// --estimator and --bounces as segtrace-render reads them: the same names, range and lines.
TEST(ViewerOptions, EstimatorAndBounces) {
    // Rows without --bounces expect the default of 16. The last row gives --bounces before
    // --estimator, so whether the two fit together can't be settled until the later words are
    // read.
    const struct {
        std::vector<std::string> words;
        Estimator estimator;
        uint32_t bounces;
    } good[] = {
        {{"--estimator", "demo"}, Estimator::Demo, 16},
        {{"--estimator", "path"}, Estimator::Path, 16},
        {{"--estimator=nee", "--bounces", "1"}, Estimator::Nee, 1},
        {{"--bounces", "1000", "--estimator", "path"}, Estimator::Path, 1000},
    };
    for (const auto& c : good) {
        ViewerOptions options;
        std::string error;
        ASSERT_EQ(parse(c.words, options, error), ViewerParse::Run) << c.words[0] << ": " << error;
        EXPECT_EQ(options.estimator, c.estimator) << c.words[0];
        EXPECT_EQ(options.bounces, c.bounces) << c.words[0];
    }
    // -3 counts as a number and fails on range, while +4 and 4x are not numbers at all. In the
    // last two rows 4 is within range, yet refused because the estimator is demo, once by default
    // and once by name.
    const struct {
        std::vector<std::string> words;
        const char* error;
    } bad[] = {
        {{"--estimator", "Path"}, "--estimator: 'Path' is not an estimator (demo, path, nee or light)"},
        {{"--estimator", ""}, "--estimator: '' is not an estimator (demo, path, nee or light)"},
        {{"--estimator", "path", "--bounces", "0"}, "--bounces: 0 is out of range (1 to 1000)"},
        {{"--estimator", "path", "--bounces", "1001"}, "--bounces: 1001 is out of range (1 to 1000)"},
        {{"--estimator", "path", "--bounces", "-3"}, "--bounces: -3 is out of range (1 to 1000)"},
        {{"--estimator", "path", "--bounces", "4x"}, "--bounces: '4x' is not a whole number"},
        {{"--estimator", "path", "--bounces", "+4"}, "--bounces: '+4' is not a whole number"},
        {{"--bounces", "4"}, "--bounces needs --estimator path, nee or light"},
        {{"--bounces", "4", "--estimator", "demo"}, "--bounces needs --estimator path, nee or light"},
    };
    for (const auto& c : bad) {
        ViewerOptions options;
        std::string error;
        EXPECT_EQ(parse(c.words, options, error), ViewerParse::Error) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(ViewerOptions, EveryOption) {
    ViewerOptions options;
    std::string error;
    // The seed is 2^64 − 1, the largest a 64-bit unsigned integer holds. The exposure shows that a
    // word starting with a dash is still taken as an option's value.
    ASSERT_EQ(parse({"scenes/comb.json", "--size", "640x360", "--threads", "3", "--seed", "18446744073709551615",
                     "--exposure", "-1.5", "--transfer", "srgb"},
                    options, error),
              ViewerParse::Run)
        << error;
    EXPECT_EQ(options.scenePath, "scenes/comb.json");
    EXPECT_EQ(options.width, 640u);
    EXPECT_EQ(options.height, 360u);
    EXPECT_EQ(options.threads, 3u);
    EXPECT_EQ(options.seed, 18446744073709551615u);
    EXPECT_EQ(options.display.exposure, -1.5);
    EXPECT_EQ(options.display.transfer, Transfer::Srgb);
    // The form with an equals sign, parsed into options already filled. A side of 4096 passes
    // here; Refusals has 4097 turned down.
    ASSERT_EQ(parse({"--size=1x4096"}, options, error), ViewerParse::Run) << error;
    EXPECT_EQ(options.width, 1u);
    EXPECT_EQ(options.height, 4096u);
}

// The scene is the one operand, anywhere on the line; after "--" a name that looks like an option is a scene.
TEST(ViewerOptions, TheSceneIsTheOneOperand) {
    // Each row sets either scene or error and leaves the other null; the loop picks its checks by
    // that. An empty operand is an error, not the same as giving no scene, which leaves scenePath
    // empty.
    const struct {
        std::vector<std::string> words;
        const char* scene;
        const char* error;
    } cases[] = {
        {{"--size", "64x64", "a.json", "--seed", "2"}, "a.json", nullptr},
        {{"--", "--size"}, "--size", nullptr},
        {{"--seed", "1", "--", "-"}, "-", nullptr},
        {{"a.json", "b.json"}, nullptr, "unexpected argument 'b.json'"},
        {{""}, nullptr, "SCENE: the file name is empty"},
        {{"a.json", "--siz"}, nullptr, "--siz: a value is missing"},
    };
    for (const auto& c : cases) {
        ViewerOptions options;
        std::string error;
        const ViewerParse result = parse(c.words, options, error);
        if (c.scene) {
            EXPECT_EQ(result, ViewerParse::Run) << c.words[0] << ": " << error;
            EXPECT_EQ(options.scenePath, c.scene);
        } else {
            EXPECT_EQ(result, ViewerParse::Error) << c.error;
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(ViewerOptions, Refusals) {
    // Only failure matters here, not the wording. The two large seeds must be caught as overflow:
    // reduced modulo 2^64 they would become 0 and 7766279631452241919, both ordinary seeds.
    const std::vector<std::vector<std::string>> bad = {
        {"--size", "512"},        {"--size", "0x10"},     {"--size", "4097x10"}, {"--size", "10x"},
        {"--size", "x10"},        {"--size", "-5x10"},    {"--size", "10x10x"},  {"--size", "99999999x1"},
        {"--threads", "0"},       {"--threads", "1025"},  {"--threads", "two"},  {"--seed", "-1"},
        {"--seed", "18446744073709551616"}, {"--seed", "99999999999999999999"}, {"--seed", "+1"}, {"--seed", ""}, {"--size", ""}, {"--exposure", "nan"},  {"--exposure", "inf"}, {"--exposure", "127.5"},
        {"--exposure", "-127"}, {"--exposure", "1e"},     {"--transfer", "gamma"}, {"--frobnicate"},     {"a.json", "b.json"},
        {"--size"},
    };
    for (const auto& words : bad) {
        ViewerOptions options;
        std::string error;
        std::string shown;
        for (const auto& w : words) shown += w + " ";
        EXPECT_EQ(parse(words, options, error), ViewerParse::Error) << shown;
        EXPECT_FALSE(error.empty()) << shown;
        // A refusal has to fit on one line, so a line break anywhere in it, even at the end,
        // fails.
        EXPECT_EQ(error.find('\n'), std::string::npos) << shown << ": " << error;
    }
}

TEST(ViewerCaption, NamesSceneProgressExposureAndTransfer) {
    // The rate is rounded to one decimal, 31.46 to 31.5, and the demo estimator is left out of the
    // caption.
    EXPECT_EQ(viewerCaption("demo.json", Estimator::Demo, 120, 31.46, 1.0, Transfer::Srgb, false),
              "demo.json - 120 passes - 31.5 passes/s - EV +1 - srgb");
    // A count of one takes the singular "pass", and "paused" comes last.
    EXPECT_EQ(viewerCaption("comb.json", Estimator::Demo, 1, 0.0, -2.0, Transfer::Linear, true),
              "comb.json - 1 pass - 0.0 passes/s - EV -2 - linear - paused");
    EXPECT_EQ(viewerCaption("lens.json", Estimator::Path, 3, 2.0, 0.0, Transfer::Linear, false),
              "lens.json - path - 3 passes - 2.0 passes/s - EV +0 - linear");
    EXPECT_EQ(viewerCaption("lens.json", Estimator::Nee, 3, 2.0, 0.0, Transfer::Linear, true),
              "lens.json - nee - 3 passes - 2.0 passes/s - EV +0 - linear - paused");
    // Zero takes the plural, and an exposure of zero still carries its plus sign.
    EXPECT_EQ(viewerCaption("x.json", Estimator::Demo, 0, 0.0, 0.0, Transfer::Linear, false),
              "x.json - 0 passes - 0.0 passes/s - EV +0 - linear");
}

}  // namespace
