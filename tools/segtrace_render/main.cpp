// segtrace-render: segtrace's picture after frame N (or converged), of its own scene or one from a file, as a PNG.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "common/standard_output.h"
#include "common/version.h"
#include "image/display_bytes.h"
#include "image/image.h"
#include "window/fast_float_mode.h"
#include "scene/scene.h"
#include "io/scene_file/scene_file.h"
#include "tools/segtrace_render/convergence.h"
#include "tools/segtrace_render/estimator_choice.h"
#include "io/picture_files/exr_writer.h"
#include "tools/segtrace_render/frame_replay.h"
#include "tools/segtrace_render/options.h"
#include "io/picture_files/output_files.h"
#include "io/picture_files/pfm_reader.h"
#include "io/picture_files/pfm_writer.h"
#include "io/picture_files/picture_record.h"
#include "io/picture_files/png_writer.h"
#include "tools/segtrace_render/scene_library.h"

namespace {

constexpr int EXIT_WRITE_FAILED = 1;
constexpr int EXIT_BAD_INPUT = 2;

// Messages quote the user's arguments; control characters in them are shown
// escaped, so that a message stays one line whatever was typed.
void note(const std::string& message) {
    std::fprintf(stderr, "segtrace-render: %s\n", escapedText(message, Escape::Controls).c_str());
}

// One line on standard error, and the exit status to return.
int fail(const std::string& message, int status) {
    note(message);
    return status;
}

// `text` on standard output: exit status 0, or 1 with one line saying why
// `what` could not be written.
int answer(const std::string& text, const char* what) {
    if (writeStandardOutput(text)) return 0;
    return fail(std::string("cannot write ") + what + ": " + std::strerror(errno), EXIT_WRITE_FAILED);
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
    const float view[4] = {options.view.x0, options.view.y0, options.view.x1, options.view.y1};
    std::copy(view, view + 4, record.view);
    if (options.accumulate) {
        record.passes = options.accumulate;
        record.seed = options.seed;
        record.estimator = estimatorName(options.estimator);
        if (takesBounces(options.estimator)) record.bounces = options.bounces;
        // The light estimator spreads each arrival over the pixel's square whatever --pixel-filter says.
        const bool box = options.pixelFilter == PixelFilter::Box || options.estimator == Estimator::Light;
        record.pixelFilter = box ? "box" : "point";
    } else {
        record.frames = options.frames;
    }
    return record;
}

constexpr int EXIT_INTERRUPTED = 130;   // 128 + SIGINT, as the shell reports a run killed by Ctrl-C

// Set by Ctrl-C during the work, which then stops at the next frame or tile.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onInterrupt(int) { interrupted.store(true); }

// Ctrl-C sets `interrupted` while the work runs; before and after it, SIGINT
// does what it did (while the outputs are written, they remove their
// temporary files and the process dies of the signal).
class InterruptDuringWork {
public:
    InterruptDuringWork() {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptDuringWork() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptDuringWork(const InterruptDuringWork&) = delete;
    InterruptDuringWork& operator=(const InterruptDuringWork&) = delete;

private:
    struct sigaction previous_ {};
};

int interruptedAfter(uint32_t done, uint32_t total, const char* whats) {
    std::fprintf(stderr, "segtrace-render: interrupted after %u of %u %s; no file written\n", done, total, whats);
    return EXIT_INTERRUPTED;
}

}  // namespace

// The whole run; main() adds only the report of exhausted memory.
int run(int argc, char** argv) {

    RenderOptions options;
    std::string error;
    ParseResult parsed;
    {
        // The numbers as written: the fast float mode would read tiny ones as zero.
        const IeeeFloatMode ieee;
        parsed = parseOptions(argc, argv, options, error);
    }
    switch (parsed) {
    case ParseResult::Help:
        return answer(usageText(), "the help");
    case ParseResult::Version:
        return answer(std::string("segtrace-render ") + SEGTRACE_VERSION + "\n", "the version");
    case ParseResult::ListScenes: {
        std::vector<SceneListing> scenes;
        std::vector<std::string> skipped;
        if (!listScenes(installedSceneFolder(), scenes, skipped, error)) return fail(error, EXIT_WRITE_FAILED);
        for (const std::string& line : skipped) fail("not listed: " + line, 0);
        return answer(sceneListText(scenes), "the scene list");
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
        try {
            if (!loadSceneFile(scenePath, fileSegments, error, nullptr, &fileLights)) return fail(error, EXIT_BAD_INPUT);
        } catch (const std::bad_alloc&) {
            // The scene's own size: no picture size or thread count would help.
            return fail(scenePath + ": not enough memory to read this scene", EXIT_WRITE_FAILED);
        }
        std::vector<std::string> notes;
        if (!estimatorFitsScene(options.estimator, scenePath, fileSegments, fileLights, error, notes)) {
            return fail(error, EXIT_BAD_INPUT);
        }
        for (const std::string& line : notes) note(line);
    }
    std::vector<float> reference;
    const bool wantConvergence = !options.referencePath.empty();
    if (wantConvergence && !readPfm(options.referencePath, options.width, options.height, reference, error)) {
        return fail(error, EXIT_BAD_INPUT);
    }

    const bool announcePath = options.outPath.empty();
    const std::string pngPath = announcePath ? defaultOutPath(options) : options.outPath;

    // Every output is named and its path checked before the work; the files
    // are written once it is done (OutputFiles), from what the work leaves
    // here.  --accumulate's picture is the engine's; the frames have one of
    // their own.
    std::unique_ptr<Image> picture;
    std::vector<uint8_t> rgb;
    std::vector<ConvergenceRow> rows;
    // What the picture is: the EXR's record; the PNG's adds how its bytes were made.
    const TextEntries text = pictureText(pictureRecord(options));
    TextEntries pngText = text;
    for (const auto& entry : displayText(options.display)) pngText.push_back(entry);
    OutputFiles outputs;
    outputs.add(pngPath, [&](const OutputTarget& target, std::string& reason) {
        return writePng(target.file, rgb.data(), picture->width, picture->height, options.display.transfer, pngText,
                        reason);
    });
    if (!options.floatPath.empty()) {
        outputs.add(options.floatPath, [&](const OutputTarget& target, std::string& reason) {
            return writePfm(target.file, *picture, reason);
        });
    }
    if (!options.exrPath.empty()) {
        outputs.add(options.exrPath, [&](const OutputTarget& target, std::string& reason) {
            return writeExr(target.file, *picture, text, reason);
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
    if (!options.scenePath.empty()) {
        // The scene's own structures: no picture size or thread count makes them smaller.
        try {
            prepareFileScene(scene, fileSegments, fileLights);
        } catch (const std::bad_alloc&) {
            return fail(options.scenePath + ": not enough memory for this scene", EXIT_WRITE_FAILED);
        }
    }
    const uint32_t total = options.accumulate ? options.accumulate : options.frames;
    uint32_t done = 0;
    {
        const InterruptDuringWork catching;
        if (options.accumulate) {
            if (options.scenePath.empty()) prepareDraggedDemoScene(scene, drags);
            EngineSettings settings;
            settings.width = options.width;
            settings.height = options.height;
            settings.view = options.view;
            settings.seed = options.seed;
            settings.threads = options.threads;
            settings.estimator = options.estimator;
            settings.bounces = options.bounces;
            settings.pixelFilter = options.pixelFilter;
            done = accumulateScene(
                total, settings, scene, picture,
                [&](uint32_t pass, double seconds, const Engine& engine) {
                    if (wantConvergence && comparedAfter(pass, total)) {
                        rows.push_back(ConvergenceRow{pass, rmsDifference(engine, reference), seconds});
                    }
                },
                interrupted);
        } else {
            picture = std::make_unique<Image>(options.width, options.height);
            done = options.scenePath.empty() ? replayFrames(total, drags, options.view, *picture, interrupted)
                                             : replayFramesOf(total, scene, options.view, *picture, interrupted);
        }
    }
    // Also when Ctrl-C came after the last pass or frame: it asked for no files.
    if (interrupted.load()) return interruptedAfter(done, total, options.accumulate ? "passes" : "frames");

    rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
    displayBytes(*picture, options.display, rgb.data());
    if (!outputs.commit(error)) return fail(error, EXIT_WRITE_FAILED);
    // The file is in place either way; a name that cannot be printed is still a failure.
    if (announcePath && !writeStandardOutput(pngPath + "\n")) {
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
        // The engine's threads allocate nothing (their stacks are address
        // space, which fewer threads leave free): only this one can run out.
        // The outputs' temporary files were removed as run() unwound.
        return fail("not enough memory for this picture (try a smaller --size or fewer --threads)", EXIT_WRITE_FAILED);
    }
}
