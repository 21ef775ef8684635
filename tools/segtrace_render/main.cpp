// segtrace-render: segtrace's picture after frame N (or converged), of its own scene or one from a file, as a PNG.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/version.h"
#include "image/display_bytes.h"
#include "image/image.h"
#include "render/fast_float_mode.h"
#include "scene/scene.h"
#include "tools/scene_file/scene_file.h"
#include "tools/segtrace_render/convergence.h"
#include "tools/segtrace_render/exr_writer.h"
#include "tools/segtrace_render/frame_replay.h"
#include "tools/segtrace_render/options.h"
#include "tools/segtrace_render/output_files.h"
#include "tools/segtrace_render/pfm_reader.h"
#include "tools/segtrace_render/pfm_writer.h"
#include "tools/segtrace_render/picture_record.h"
#include "tools/segtrace_render/png_writer.h"
#include "tools/segtrace_render/scene_library.h"

namespace {

constexpr int EXIT_WRITE_FAILED = 1;
constexpr int EXIT_BAD_INPUT = 2;

// Messages quote the user's arguments; control characters in them are shown
// escaped, so that a message stays one line whatever was typed.
std::string printable(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "segtrace-render: %s\n", printable(message).c_str());
    return status;
}

// What the files' text says the picture is.
PictureRecord pictureRecord(const RenderOptions& options) {
    PictureRecord record;
    record.program = "segtrace-render";
    record.scene = options.scenePath;
    for (const Drag& drag : options.drags) {
        if (!record.drags.empty()) record.drags += ' ';
        record.drags += std::to_string(drag.frame) + ":" + std::to_string(drag.dx) + ":" + std::to_string(drag.dy);
    }
    record.width = options.width;
    record.height = options.height;
    const float windowView[4] = {-0.5f, -0.5f, 0.5f, 0.5f};   // the window's, stretched over any size
    std::copy(windowView, windowView + 4, record.view);
    if (options.accumulate) {
        record.passes = options.accumulate;
    } else {
        record.frames = options.frames;
    }
    return record;
}

// What --accumulate's passes may hold in images at once.
constexpr uint64_t PASS_IMAGE_BUDGET = 1ull << 30;

uint32_t accumulateThreads(const RenderOptions& options) {
    uint32_t threads = options.threads;
    if (threads == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        threads = online > 0 ? static_cast<uint32_t>(std::min<long>(online, MAX_THREADS)) : 1;
    }
    return std::min(threads, threadsThatFit(options.width, options.height, PASS_IMAGE_BUDGET));
}

}  // namespace

// The whole run; main() adds only the report of exhausted memory.
int run(int argc, char** argv) {

    RenderOptions options;
    std::string error;
    switch (parseOptions(argc, argv, options, error)) {
    case ParseResult::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case ParseResult::Version:
        std::printf("segtrace-render %s\n", SEGTRACE_VERSION);
        return 0;
    case ParseResult::ListScenes: {
        std::vector<SceneListing> scenes;
        if (!listScenes(installedSceneFolder(), scenes, error)) return fail(error, EXIT_WRITE_FAILED);
        std::fputs(sceneListText(scenes).c_str(), stdout);
        return 0;
    }
    case ParseResult::Error:
        return fail(error + " (see --help)", EXIT_BAD_INPUT);
    case ParseResult::Run:
        break;
    }

    // Inputs first: a bad scene or reference is refused before any file is created.
    std::vector<Segment> fileSegments;
    std::vector<PointLight> fileLights;
    if (!options.scenePath.empty()) {
        std::string scenePath;
        if (!findScene(options.scenePath, installedSceneFolder(), scenePath, error)) return fail(error, EXIT_BAD_INPUT);
        if (!loadSceneFile(scenePath, fileSegments, error, nullptr, &fileLights)) return fail(error, EXIT_BAD_INPUT);
        if (options.estimator == Estimator::Demo) {
            const std::string unrenderable = whatTheDemoEstimatorCannotRender(fileSegments, fileLights);
            if (!unrenderable.empty()) return fail(scenePath + ": " + unrenderable, EXIT_BAD_INPUT);
        } else {
            for (const std::string& line : whatThePathEstimatorLeavesOut(fileSegments, fileLights)) {
                std::fprintf(stderr, "segtrace-render: %s: %s\n", printable(scenePath).c_str(), line.c_str());
            }
        }
    }
    std::vector<float> reference;
    const bool wantConvergence = !options.referencePath.empty();
    if (wantConvergence && !readPfm(options.referencePath, options.width, options.height, reference, error)) {
        return fail(error, EXIT_BAD_INPUT);
    }

    const bool announcePath = options.outPath.empty();
    const std::string pngPath = announcePath ? defaultOutPath(options) : options.outPath;

    // Every output is named and its path checked before the work; the files
    // are written once it is done (OutputFiles), from what the work leaves here.
    Image image(options.width, options.height);
    std::vector<uint8_t> rgb;
    std::vector<ConvergenceRow> rows;
    // What the picture is: the EXR's record; the PNG's adds how its bytes were made.
    const TextEntries text = pictureText(pictureRecord(options));
    TextEntries pngText = text;
    for (const auto& entry : displayText(options.display)) pngText.push_back(entry);
    OutputFiles outputs;
    outputs.add(pngPath, [&](const OutputTarget& target, std::string& reason) {
        return writePng(target.file, rgb.data(), image.width, image.height, options.display.transfer, pngText,
                        reason);
    });
    if (!options.floatPath.empty()) {
        outputs.add(options.floatPath, [&](const OutputTarget& target, std::string& reason) {
            return writePfm(target.file, image, reason);
        });
    }
    if (!options.exrPath.empty()) {
        outputs.add(options.exrPath, [&](const OutputTarget& target, std::string& reason) {
            return writeExr(target.file, image, text, reason);
        });
    }
    if (wantConvergence) {
        outputs.add(options.convergencePath, [&](const OutputTarget& target, std::string& reason) {
            const std::string text = convergenceCsv(rows);
            if (std::fwrite(text.data(), 1, text.size(), target.file) == text.size()) return true;
            reason = std::strerror(errno);
            return false;
        });
    }
    if (!outputs.check(error)) return fail(error, EXIT_BAD_INPUT);

    const std::vector<Drag> drags = dragsInFrameOrder(options.drags);
    Scene scene;
    if (!options.scenePath.empty()) prepareFileScene(scene, fileSegments);
    if (options.accumulate) {
        if (options.scenePath.empty()) prepareDraggedDemoScene(scene, drags);
        const uint32_t passes = options.accumulate;
        accumulateScene(options, accumulateThreads(options), scene, image,
                        [&](uint32_t pass, const std::vector<double>& sum) {
                            if (wantConvergence && comparedAfter(pass, passes)) {
                                rows.push_back(ConvergenceRow{pass, rmsDifference(sum, pass, reference)});
                            }
                        });
    } else if (!options.scenePath.empty()) {
        replayFramesOf(options.frames, scene, image);
    } else {
        replayFrames(options.frames, drags, image);
    }

    rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    displayBytes(image, options.display, rgb.data());
    if (!outputs.commit(error)) return fail(error, EXIT_WRITE_FAILED);
    // The file is in place either way; a name that cannot be printed is still a failure.
    if (announcePath && (std::printf("%s\n", pngPath.c_str()) < 0 || std::fflush(stdout) != 0)) {
        const std::string reason = std::strerror(errno);
        return fail("wrote '" + pngPath + "' but cannot print its name: " + reason, EXIT_WRITE_FAILED);
    }
    return 0;
}

int main(int argc, char** argv) {
    // As in the window program, before any arithmetic that shapes the picture.
    enableFastFloatMode();
    reportWriteSignalsAsErrors();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // From any thread: the accumulator hands a helper's exception to this
        // one.  The outputs' temporary files were removed as run() unwound.
        return fail("not enough memory for this picture (try a smaller --size or fewer --threads)", EXIT_WRITE_FAILED);
    }
}
