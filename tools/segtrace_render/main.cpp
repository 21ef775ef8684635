// segtrace-render: segtrace's picture after frame N (or converged), of its own scene or one from a file, as a PNG.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "common/shortest_decimal.h"
#include "common/standard_output.h"
#include "common/version.h"
#include "image/display_bytes.h"
#include "image/image.h"
#include "window/fast_float_mode.h"
#include "window/demo_scene.h"
#include "scene/scene.h"
#include "io/scene_file/scene_file.h"
#include "io/scene_file/scene_writer.h"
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
#include "tools/segtrace_render/ranks.h"
#ifdef SEGTRACE_MPI
#include "tools/segtrace_render_mpi/mpi_ranks.h"
#endif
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

// Whether a scene's segments, arcs and lights render spectrally whatever --spectral says: a dispersive glass or
// an emitter with a spectrum (as needsSpectral has it of the prepared scene).
bool needsSpectralInput(const std::vector<Segment>& segments, const std::vector<Arc>& arcs,
                        const std::vector<PointLight>& lights) {
    return std::any_of(segments.begin(), segments.end(),
                       [](const Segment& s) { return s.material.dispersion[0] != 0.0f; }) ||
           std::any_of(arcs.begin(), arcs.end(), [](const Arc& a) { return a.material.dispersion[0] != 0.0f; }) ||
           std::any_of(lights.begin(), lights.end(), [](const PointLight& l) { return l.spectrum.given(); });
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

EngineSettings engineSettings(const RenderOptions& options) {
    EngineSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.view = options.view;
    settings.seed = options.seed;
    settings.threads = options.threads;
    settings.estimator = options.estimator;
    settings.bounces = options.bounces;
    settings.pixelFilter = options.pixelFilter;
    settings.spectral = options.spectral;
    return settings;
}

// A sweep's frame: a scene file's parts, or the window's scene with its light at (x, y).
struct SweepFrame {
    std::string scenePath;   // rank 0 only: the scene as the line names it, for the pictures' text
    bool windowScene = false;
    float x = 0.0f;
    float y = 0.0f;
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    std::vector<Arc> arcs;
    std::vector<SceneShape> shapes;   // what the arcs and the shapes' edges among the segments came from
};

// The frames as text for the other ranks, and back: per frame a line
// "light X Y" (the window's scene, its light there), or "scene N" and then
// N bytes of the frame's scene as a scene file (io/scene_file/scene_writer.h),
// parsed again by the loader.  Every number reads back to its own float, so
// each rank renders the frames rank 0 read, whatever the ranks' layout of
// the structures.
std::vector<char> sweepBytes(const std::vector<SweepFrame>& frames) {
    std::string text;
    for (const SweepFrame& frame : frames) {
        if (frame.windowScene) {
            text += "light " + shortestDecimal(frame.x) + " " + shortestDecimal(frame.y) + "\n";
        } else {
            const std::string scene = sceneJson(frame.segments, frame.lights, {}, frame.shapes);
            text += "scene " + std::to_string(scene.size()) + "\n" + scene;
        }
    }
    return std::vector<char>(text.begin(), text.end());
}

// False, with `error`, if `bytes` is not what sweepBytes makes.
bool sweepFrames(const std::vector<char>& bytes, std::vector<SweepFrame>& frames, std::string& error) {
    const std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        SweepFrame frame;
        char* rest = nullptr;
        if (line.compare(0, 6, "light ") == 0) {
            frame.windowScene = true;
            frame.x = std::strtof(line.c_str() + 6, &rest);
            frame.y = std::strtof(rest, &rest);
            if (*rest != '\0') break;
        } else if (line.compare(0, 6, "scene ") == 0) {
            const unsigned long long size = std::strtoull(line.c_str() + 6, &rest, 10);
            if (*rest != '\0' || size > text.size() - at) break;
            SceneShapes shapes;
            if (!parseSceneText("the sweep's frame " + std::to_string(frames.size() + 1) + " from rank 0",
                                text.substr(at, size), frame.segments, error, nullptr, &frame.lights, &shapes)) {
                return false;
            }
            frame.arcs = std::move(shapes.arcs);
            frame.shapes = std::move(shapes.shapes);
            at += size;
        } else {
            break;
        }
        frames.push_back(std::move(frame));
    }
    if (at == text.size()) return true;
    error = "the sweep's frames from rank 0 are not in this build's form";
    return false;
}

void prepareSweepFrame(Scene& scene, const SweepFrame& frame) {
    if (frame.windowScene) {
        LightPosition light;
        light.x = frame.x;
        light.y = frame.y;
        buildDemoScene(scene, light);
    } else {
        prepareFileScene(scene, frame.segments, frame.lights, frame.arcs);
    }
}

// "light X,Y": the window's scene with its light at X,Y.
bool readLightLine(const std::string& line, SweepFrame& frame) {
    if (line.compare(0, 6, "light ") != 0) return false;
    const char* text = line.c_str() + 6;
    char* end = nullptr;
    errno = 0;
    const float x = std::strtof(text, &end);
    if (end == text || *end != ',' || errno != 0 || !std::isfinite(x)) return false;
    text = end + 1;
    const float y = std::strtof(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(y)) return false;
    frame.windowScene = true;
    frame.x = x;
    frame.y = y;
    return true;
}

// The sweep's frames from its file, each scene read and checked as --scene
// reads and checks one (with `notes`, the lines of what the estimator leaves
// out); false with one line in `error`.
bool readSweep(const RenderOptions& options, std::vector<SweepFrame>& frames, std::vector<std::string>& notes,
               std::string& error) {
    std::FILE* file = std::fopen(options.sweepPath.c_str(), "r");
    if (file == nullptr) {
        error = "--sweep: '" + options.sweepPath + "': " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        error = "--sweep: '" + options.sweepPath + "': cannot be read";
        return false;
    }
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = options.sweepPath + ":" + std::to_string(lineNumber) + ": ";
        SweepFrame frame;
        if (line.compare(0, 6, "light ") == 0) {
            if (!readLightLine(line, frame)) {
                error = where + "'" + line + "' is not of the form 'light X,Y'";
                return false;
            }
        } else {
            frame.scenePath = line;
            std::string scenePath;
            SceneShapes shapes;
            if (!findScene(line, installedSceneFolder(), scenePath, error) ||
                !loadSceneFile(scenePath, frame.segments, error, nullptr, &frame.lights, &shapes)) {
                error = where + error;
                return false;
            }
            frame.arcs = std::move(shapes.arcs);
            frame.shapes = std::move(shapes.shapes);
            std::vector<std::string> leftOut;
            if (!estimatorFitsScene(options.estimator, scenePath, frame.segments, frame.arcs, frame.lights, error, leftOut)) {
                error = where + error;
                return false;
            }
            for (const std::string& line : leftOut) notes.push_back(where + line);
        }
        frames.push_back(std::move(frame));
    }
    if (frames.empty()) {
        error = "--sweep: '" + options.sweepPath + "' names no frame";
        return false;
    }
    return true;
}

// A rank but the first in a sweep: its frames (frame i is rank i mod N's), each sent to rank 0.
int runSweepRank(const RenderOptions& options, Ranks& ranks) {
    std::vector<char> bytes;
    ranks.broadcast(bytes);
    std::vector<SweepFrame> frames;
    std::string error;
    if (!sweepFrames(bytes, frames, error)) ranks.abort(error, EXIT_BAD_INPUT);
    for (size_t i = static_cast<size_t>(ranks.rank()); i < frames.size(); i += static_cast<size_t>(ranks.size())) {
        Scene scene;
        prepareSweepFrame(scene, frames[i]);
        std::unique_ptr<Image> picture;
        accumulateScene(options.accumulate, engineSettings(options), scene, picture,
                        [](uint32_t, double, const Engine&) {}, interrupted);
        ranks.sendPicture(static_cast<uint32_t>(i), *picture);
    }
    return 0;
}

// A rank but the first: the scene from rank 0, then its blocks of passes.
// It has nothing to do when rank 0 refused or replays the window's frames.
int runRank(const RenderOptions& options, Ranks& ranks) {
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    SceneShapes shapes;
    if (ranks.share(0, segments, lights, shapes) != 0 || !options.accumulate) return 0;
    if (!options.sweepPath.empty()) return runSweepRank(options, ranks);
    Scene scene;
    if (!options.scenePath.empty()) {
        prepareFileScene(scene, segments, lights, shapes.arcs);
    } else {
        prepareDraggedDemoScene(scene, dragsInFrameOrder(options.drags));
    }
    std::unique_ptr<Image> none;
    ranks.accumulate(options.accumulate, engineSettings(options), scene, none, nullptr, interrupted);
    return 0;
}

// Rank 0 (or the one process) in a sweep: every frame's inputs read and its
// outputs named before any work; then frame by frame, each rendered here or
// received from its rank, its files written as soon as it is done.
template <typename Refuse>
int runSweep(const RenderOptions& options, Ranks* ranks, const Refuse& refuse) {
    std::string error;
    std::vector<SweepFrame> frames;
    std::vector<std::string> notes;
    if (!readSweep(options, frames, notes, error)) return refuse(error, EXIT_BAD_INPUT);
    for (const std::string& line : notes) note(line);
    const bool announcePaths = options.outPath.empty();
    const std::string pngPath = announcePaths ? defaultOutPath(options) : options.outPath;
    std::unique_ptr<Image> picture;
    std::vector<uint8_t> rgb;
    // What each picture is: the EXR's record; the PNG's adds how its bytes were made.
    std::vector<TextEntries> texts(frames.size()), pngTexts(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        PictureRecord record = pictureRecord(options);
        record.scene = frames[i].scenePath;
        record.spectral = options.accumulate && options.estimator != Estimator::Demo &&
                          (options.spectral || needsSpectralInput(frames[i].segments, frames[i].arcs, frames[i].lights));
        texts[i] = pictureText(record);
        pngTexts[i] = texts[i];
        for (const auto& entry : displayText(options.display)) pngTexts[i].push_back(entry);
    }
    std::vector<std::unique_ptr<OutputFiles>> outputs;
    for (uint32_t f = 1; f <= frames.size(); ++f) {
        const TextEntries& text = texts[f - 1];
        const TextEntries& pngText = pngTexts[f - 1];
        auto files = std::make_unique<OutputFiles>();
        files->add(numberedPath(pngPath, f), [&](const OutputTarget& target, std::string& reason) {
            return writePng(target.file, rgb.data(), picture->width, picture->height, options.display.transfer,
                            pngText, reason);
        });
        if (!options.floatPath.empty()) {
            files->add(numberedPath(options.floatPath, f), [&](const OutputTarget& target, std::string& reason) {
                return writePfm(target.file, *picture, reason);
            });
        }
        if (!options.exrPath.empty()) {
            files->add(numberedPath(options.exrPath, f), [&](const OutputTarget& target, std::string& reason) {
                return writeExr(target.file, *picture, text, reason);
            });
        }
        if (!files->check(error)) return refuse(error, EXIT_BAD_INPUT);
        outputs.push_back(std::move(files));
    }
    if (ranks) {
        std::vector<Segment> none;
        std::vector<PointLight> nothing;
        SceneShapes noShapes;
        ranks->share(0, none, nothing, noShapes);
        std::vector<char> bytes = sweepBytes(frames);
        ranks->broadcast(bytes);
    }
    const uint32_t total = static_cast<uint32_t>(frames.size());
    for (uint32_t i = 0; i < total; ++i) {
        const int owner = ranks ? static_cast<int>(i % static_cast<uint32_t>(ranks->size())) : 0;
        if (ranks) ranks->sweepAt(i + 1, total);
        if (owner == 0) {
            Scene scene;
            prepareSweepFrame(scene, frames[i]);
            const InterruptDuringWork catching;
            accumulateScene(options.accumulate, engineSettings(options), scene, picture,
                            [](uint32_t, double, const Engine&) {}, interrupted);
        } else {
            if (!picture) picture = std::make_unique<Image>(options.width, options.height);
            ranks->receivePicture(owner, i, *picture);
        }
        if (interrupted.load()) {
            std::fprintf(stderr, "segtrace-render: interrupted in frame %u of %u; %s\n", i + 1, total,
                         i == 0 ? "no file written" : "the frames before it are written");
            return EXIT_INTERRUPTED;
        }
        rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
        displayBytes(*picture, options.display, rgb.data());
        if (!outputs[i]->commit(error)) return fail(error, EXIT_WRITE_FAILED);
        if (announcePaths && !writeStandardOutput(numberedPath(pngPath, i + 1) + "\n")) {
            const std::string reason = std::strerror(errno);
            return fail("wrote '" + numberedPath(pngPath, i + 1) + "' but cannot print its name: " + reason,
                        EXIT_WRITE_FAILED);
        }
    }
    return 0;
}

}  // namespace

// The whole run; main() adds only the report of exhausted memory.  With
// ranks, every rank parses the command line but only rank 0 answers it,
// reads the inputs and writes the outputs.
int runRenderer(int argc, char** argv, Ranks* ranks) {

    RenderOptions options;
    std::string error;
    ParseResult parsed;
    {
        // The numbers as written: the fast float mode would read tiny ones as zero.
        const IeeeFloatMode ieee;
        parsed = parseOptions(argc, argv, options, error);
    }
    if (ranks && !ranks->root()) return parsed == ParseResult::Run ? runRank(options, *ranks) : 0;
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

    // Inputs first: a bad scene or reference is refused before any file is
    // created (and the other ranks are told to stop).
    auto refuse = [&](const std::string& message, int status) {
        if (ranks) {
            std::vector<Segment> none;
            std::vector<PointLight> nothing;
            SceneShapes noShapes;
            ranks->share(status, none, nothing, noShapes);
        }
        return fail(message, status);
    };
    if (!options.sweepPath.empty()) return runSweep(options, ranks, refuse);
    std::vector<Segment> fileSegments;
    std::vector<PointLight> fileLights;
    SceneShapes fileShapes;
    if (!options.scenePath.empty()) {
        std::string scenePath;
        if (!findScene(options.scenePath, installedSceneFolder(), scenePath, error)) return refuse(error, EXIT_BAD_INPUT);
        try {
            if (!loadSceneFile(scenePath, fileSegments, error, nullptr, &fileLights, &fileShapes)) {
                return refuse(error, EXIT_BAD_INPUT);
            }
        } catch (const std::bad_alloc&) {
            // The scene's own size: no picture size or thread count would help.
            return refuse(scenePath + ": not enough memory to read this scene", EXIT_WRITE_FAILED);
        }
        std::vector<std::string> notes;
        if (!estimatorFitsScene(options.estimator, scenePath, fileSegments, fileShapes.arcs, fileLights, error, notes)) {
            return refuse(error, EXIT_BAD_INPUT);
        }
        for (const std::string& line : notes) note(line);
    }
    std::vector<float> reference;
    const bool wantConvergence = !options.referencePath.empty();
    if (wantConvergence && !readPfm(options.referencePath, options.width, options.height, reference, error)) {
        return refuse(error, EXIT_BAD_INPUT);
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
    PictureRecord record = pictureRecord(options);
    record.spectral = options.accumulate && options.estimator != Estimator::Demo &&
                      (options.spectral || needsSpectralInput(fileSegments, fileShapes.arcs, fileLights));
    const TextEntries text = pictureText(record);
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
    if (!outputs.check(error)) return refuse(error, EXIT_BAD_INPUT);
    if (ranks) ranks->share(0, fileSegments, fileLights, fileShapes);

    const std::vector<Drag> drags = dragsInFrameOrder(options.drags);
    Scene scene;
    if (!options.scenePath.empty()) {
        // The scene's own structures: no picture size or thread count makes them smaller.
        try {
            prepareFileScene(scene, fileSegments, fileLights, fileShapes.arcs);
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
            const EngineSettings settings = engineSettings(options);
            const PassesAdded added = [&](uint32_t pass, double seconds, const Engine& engine) {
                if (wantConvergence && comparedAfter(pass, total)) {
                    rows.push_back(ConvergenceRow{pass, rmsDifference(engine, reference), seconds});
                }
            };
            done = ranks ? ranks->accumulate(total, settings, scene, picture, added, interrupted)
                         : accumulateScene(total, settings, scene, picture, added, interrupted);
        } else {
            picture = std::make_unique<Image>(options.width, options.height);
            done = options.scenePath.empty() ? replayFrames(total, drags, options.view, *picture, interrupted)
                                             : replayFramesOf(total, scene, options.view, *picture, interrupted);
        }
    }
    // Also when Ctrl-C came after the last pass or frame: it asked for no files.
    if (interrupted.load()) return interruptedAfter(done, total, options.accumulate ? "passes" : "frames");

    if (options.autoExposure) {
        std::vector<double> luminances;
        options.display.exposure = autoExposure(*picture, luminances);
        pngText = text;   // the PNG records the exposure it was made with
        for (const auto& entry : displayText(options.display)) pngText.push_back(entry);
    }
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
#ifdef SEGTRACE_MPI
    const std::unique_ptr<Ranks> ranks = startMpiRanks(argc, argv);
#else
    const std::unique_ptr<Ranks> ranks;
#endif
    int status;
    try {
        status = runRenderer(argc, argv, ranks.get());
    } catch (const std::bad_alloc&) {
        // The engine's threads allocate nothing (their stacks are address
        // space, which fewer threads leave free): only this one can run out.
        // The outputs' temporary files were removed as run() unwound.
        const std::string line = "not enough memory for this picture (try a smaller --size or fewer --threads)";
        if (ranks) ranks->abort(line, EXIT_WRITE_FAILED);
        return fail(line, EXIT_WRITE_FAILED);
    }
#ifdef SEGTRACE_MPI
    finishMpiRanks(*ranks, status);
#endif
    return status;
}
