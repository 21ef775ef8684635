// segtrace-view: a scene in a window, converging while you watch; drag its segments, pan, zoom, save.
#include <SDL.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "common/shortest_decimal.h"
#include "common/version.h"
#include "image/display_bytes.h"
#include "image/image.h"
#include "render/engine.h"
#include "window/fast_float_mode.h"
#include "io/scene_file/scene_file.h"
#include "tools/segtrace_render/estimator_choice.h"
#include "io/picture_files/exr_writer.h"
#include "io/picture_files/picture_record.h"
#include "io/picture_files/output_files.h"
#include "io/picture_files/png_writer.h"
#include "render/estimator_names.h"
#include "tools/segtrace_render/scene_library.h"
#include "viewer/builtin_scene.h"
#include "viewer/caption.h"
#include "viewer/display_check.h"
#include "viewer/pointer_input.h"
#include "viewer/properties.h"
#include "viewer/scene_document.h"
#include "viewer/present_frame.h"
#include "viewer/key_help.h"
#include "viewer/overlays.h"
#include "viewer/shown_scene.h"
#include "viewer/status_line.h"
#include "viewer/text_painter.h"
#include "viewer/progressive_renderer.h"
#include "io/scene_file/scene_writer.h"
#include "viewer/view.h"
#include "viewer/viewer_options.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_INPUT = 2;
constexpr auto FRAME_INTERVAL = std::chrono::microseconds(16667);   // the display's pace: 60 frames a second
constexpr auto EVENT_INTERVAL = std::chrono::microseconds(4000);    // how often the event queue is read at least
constexpr double CAPTION_SECONDS = 0.5;           // how often the caption's rate is brought up to date
constexpr uint32_t MAX_SAVES = 9999;
constexpr double ADDED_SPAN = 0.2;              // what the palette adds spans this share of the view's shorter side
constexpr double DUPLICATE_OFFSET_PIXELS = 16;  // a duplicate lies this far right and down of its original

using Clock = std::chrono::steady_clock;

// One line on standard error; the program goes on.  Control characters of
// what was typed are shown escaped, so that a message stays one line.
void note(const std::string& message) {
    std::fprintf(stderr, "segtrace-view: %s\n", escapedText(message, Escape::Controls).c_str());
}

// One line on standard error, and the exit status to return.
int fail(const std::string& message, int status) {
    note(message);
    return status;
}

// "scenes/box.json" gives "box.json"; a path without a slash comes back whole.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Corners in the order x0,y0,x1,y1, the text that save() prints after --view.
std::string viewText(const View& v) {
    return shortestDecimal(v.x0) + "," + shortestDecimal(v.y0) + "," + shortestDecimal(v.x1) + "," + shortestDecimal(v.y1);
}

// lstat looks at a link itself, so a symbolic link whose target is gone still counts as a taken
// name. A failed lstat counts as free.
bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Everything the main thread shows and edits.
struct Session {
    ViewerOptions options;
    std::string sceneName;
    SceneDocument document;   // the segments, lights and shapes as edited, their selection and the history
    int palette = -1;         // the kind the next click adds (addableKinds()), or none
    ShownScene shown;         // what is rendered and the properties panel, in storage kept from frame to frame
    WindowView window;
    DisplaySettings display;
    Estimator estimator = Estimator::Demo;   // what the renderer estimates with now
    bool outlines = false;
    bool paused = false;
    std::string message;       // the status line's last save or refusal
    std::string lastSave;      // the stem of the last save, which Ctrl-S writes over; empty before the first
    uint64_t generation = 1;   // what the renderer is asked to show now
};

// Writes the mean in `frame` as NAME.png (as displayed), NAME.exr (unclamped) and the scene as NAME.json, with
// the first number N for which none of the three exists, or `over` the last save's three again (when there was
// one); each file appears complete or not at all, and a save that fails keeps the older files.
void saveFiles(const Frame& frame, Session& session, std::vector<uint8_t>& rgb, bool over) {
    std::string stem = over ? session.lastSave : std::string();
    for (uint32_t n = 1; n <= MAX_SAVES && stem.empty(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "segtrace-view-%04u", n);
        if (!exists(std::string(name) + ".png") && !exists(std::string(name) + ".exr") &&
            !exists(std::string(name) + ".json")) {
            stem = name;
        }
    }
    if (stem.empty()) {
        session.message = "cannot save: segtrace-view-0001 to -9999 are all taken in this folder";
        note(session.message);
        return;
    }
    const std::string png = stem + ".png", exr = stem + ".exr", json = stem + ".json";
    const ViewerOptions& o = session.options;
    PictureRecord record;
    record.program = "segtrace-view";
    record.scene = json;
    record.width = o.width;
    record.height = o.height;
    const View& v = session.window.view;
    const float view[4] = {v.x0, v.y0, v.x1, v.y1};
    std::copy(view, view + 4, record.view);
    record.passes = frame.passes;
    record.seed = o.seed;
    TextEntries text = pictureText(record);
    const TextEntries shown = displayText(session.display);
    text.insert(text.end(), shown.begin(), shown.end());

    // The shapes' edges follow the document's segments in what is rendered.
    std::vector<SceneShape> shapes = session.document.shapes();
    for (SceneShape& shape : shapes) shape.firstSegment += session.document.segments().size();
    const std::string scene = sceneJson(session.shown.rendered, session.document.lights(), session.document.about(), shapes);
    displayBytes(frame.image, session.display, rgb.data());
    OutputFiles outputs;
    outputs.allOrNone();   // a save is its three files, or none: no orphan to take the number
    outputs.add(png, [&](const OutputTarget& target, std::string& reason) {
        return writePng(target.file, rgb.data(), o.width, o.height, session.display.transfer, text, reason);
    });
    outputs.add(exr, [&](const OutputTarget& target, std::string& reason) {
        return writeExr(target.file, frame.image, pictureText(record), reason);
    });
    outputs.add(json, [&](const OutputTarget& target, std::string& reason) {
        if (std::fwrite(scene.data(), 1, scene.size(), target.file) == scene.size()) return true;
        reason = std::strerror(errno);
        return false;
    });
    std::string error;
    if (!outputs.check(error) || !outputs.commit(error)) {
        session.message = "cannot save: " + error;
        note(session.message);
        return;
    }
    session.lastSave = stem;
    session.message = "saved " + png + ", " + exr + ", " + json;
    std::printf("saved %s %s %s: %u passes, --size %ux%u --view %s --seed %llu\n", png.c_str(), exr.c_str(),
                json.c_str(), frame.passes, o.width, o.height, viewText(v).c_str(),
                static_cast<unsigned long long>(o.seed));
    std::fflush(stdout);
}

// saveFiles, and when memory runs out on the way, one line; the session goes on, and the outputs' temporary
// files went as the save unwound.
void save(const Frame& frame, Session& session, std::vector<uint8_t>& rgb, bool over) {
    try {
        saveFiles(frame, session, rgb, over);
    } catch (const std::bad_alloc&) {
        std::fputs("segtrace-view: cannot save: not enough memory\n", stderr);   // a line that needs no memory
        session.message.clear();
    }
}

int run(int argc, char** argv) {
    Session session;
    std::string error;
    switch (parseViewerOptions(argc, argv, session.options, error)) {
    case ViewerParse::Exit:
        return 0;
    case ViewerParse::ExitFailed:
        return fail(error, EXIT_FAILED);
    case ViewerParse::Error:
        return fail(error + " (see --help)", EXIT_BAD_INPUT);
    case ViewerParse::Run:
        break;
    }
    const ViewerOptions& options = session.options;
    session.display = options.display;

    // A scene by name, as segtrace-render's --scene finds it: the file itself, else an installed scene.
    std::string scenePath;
    if (!options.scenePath.empty() && !findScene(options.scenePath, installedSceneFolder(), scenePath, error)) {
        const std::string renderers = "see --list-scenes";
        const size_t at = error.find(renderers);
        if (at != std::string::npos) error.replace(at, renderers.size(), "segtrace-render --list-scenes lists them");
        return fail(error, EXIT_BAD_INPUT);
    }
    SceneFileInfo info;
    std::vector<Segment> loadedSegments;
    std::vector<PointLight> loadedLights;
    SceneShapes loadedShapes;
    bool loaded = false;
    try {
        loaded = scenePath.empty()
                     ? parseSceneText(BUILTIN_SCENE_NAME, BUILTIN_SCENE_JSON, loadedSegments, error, &info,
                                      &loadedLights)
                     : loadSceneFile(scenePath, loadedSegments, error, &info, &loadedLights, &loadedShapes);
    } catch (const std::bad_alloc&) {
        return fail(options.scenePath + ": not enough memory to read this scene", EXIT_FAILED);
    }
    if (!loaded) return fail(error, EXIT_BAD_INPUT);
    // The shapes' edges, the tail of what was loaded, are the document's to make again from its shapes.
    size_t fileSegments = loadedSegments.size();
    for (const SceneShape& shape : loadedShapes.shapes) {
        if (shape.segmentCount > 0) fileSegments = std::min(fileSegments, shape.firstSegment);
    }
    loadedSegments.resize(fileSegments);
    try {
        session.document = SceneDocument(std::move(loadedSegments), std::move(loadedLights),
                                         std::move(loadedShapes.shapes), SceneAbout{info.name, info.description});
    } catch (const std::bad_alloc&) {
        return fail(options.scenePath + ": not enough memory to read this scene", EXIT_FAILED);
    }
    session.shown.reset(session.document);
    const std::vector<Segment>& segments = session.shown.rendered;
    const std::vector<PointLight>& lights = session.document.lights();
    session.sceneName = scenePath.empty() ? BUILTIN_SCENE_NAME : baseName(scenePath);
    // Asked for, as segtrace-render: demo refuses what it cannot render; the others say once what they leave
    // out.  Not asked for: one that renders the scene.
    session.estimator = options.estimatorGiven ? options.estimator : defaultEstimatorFor(segments, session.document.shapeArcs(), lights);
    if (options.bouncesGiven && !takesBounces(session.estimator)) {
        return fail(bouncesNeedEstimator() + " (see --help)", EXIT_BAD_INPUT);
    }
    std::vector<std::string> notes;
    if (!estimatorFitsScene(session.estimator, scenePath.empty() ? session.sceneName : scenePath,
                            segments, session.document.shapeArcs(), lights, error, notes)) {
        return fail(error, EXIT_BAD_INPUT);
    }
    for (const std::string& line : notes) note(line);
    if (lights.empty() &&
        std::none_of(segments.begin(), segments.end(), [](const Segment& s) { return s.emissive; })) {
        note("nothing in " + session.sceneName + " emits light: the picture stays black");
    }

    const DisplayCheck display = displayCheck(std::getenv("DISPLAY"), std::getenv("SDL_VIDEODRIVER"));
    if (display.problem) return fail(*display.problem, EXIT_FAILED);
    if (display.pinX11) setenv("SDL_VIDEODRIVER", "x11", 1);

    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        return fail(std::string(display.pinX11 ? "no usable display: " : "") + "Unable to init SDL: " + SDL_GetError(),
                    EXIT_FAILED);
    }
    std::atexit(SDL_Quit);
    SDL_Surface* screen = SDL_SetVideoMode(static_cast<int>(options.width), static_cast<int>(options.height), 32,
                                           SDL_SWSURFACE);
    if (!screen) {
        char message[160];
        std::snprintf(message, sizeof message, "Unable to set %ux%u video: %s", options.width, options.height,
                      SDL_GetError());
        return fail(message, EXIT_FAILED);
    }

    session.window = WindowView::standard(options.width, options.height);
    TextPainter text;
    if (!text.open(VIEWER_FONT, VIEWER_FONT_POINTS, error)) note(error);
    bool showStatus = !options.pictureOnly && text.ready();
    bool showHelp = false;
    StatusLine status;   // the status line as last drawn, in storage kept from frame to frame
    Caption caption;     // the window title as last set, in storage kept likewise
    HelpOverlay helpOverlay;   // the help's lines, laid out for the window's size
    // For the benchmarks: with SEGTRACE_VIEW_TIMING naming a file, a line for each presented frame, "present" with the
    // steady clock in nanoseconds, the generation of the scene the frame shows, that of the scene as last edited and
    // the frame's passes.
    const std::unique_ptr<FILE, int (*)(FILE*)> timingFile(
        std::getenv("SEGTRACE_VIEW_TIMING") ? std::fopen(std::getenv("SEGTRACE_VIEW_TIMING"), "w") : nullptr, std::fclose);
    FILE* const timingLog = timingFile.get();
    if (timingLog) std::setvbuf(timingLog, nullptr, _IOLBF, 0);
    EngineSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.view = session.window.view;
    settings.seed = options.seed;
    settings.threads = options.threads;
    settings.estimator = session.estimator;
    settings.bounces = options.bounces;
    auto renderer = std::make_unique<ProgressiveRenderer>(settings, segments, lights, session.document.shapeArcs());
    std::vector<double> luminances(static_cast<size_t>(options.width) * options.height);   // autoExposure's
    bool autoExposurePending = options.autoExposure;
    std::vector<uint8_t> rgb(static_cast<size_t>(options.width) * options.height * 3);

    PointerInput pointer;
    bool quit = false;
    bool savePending = false;
    bool saveOver = false;          // the pending save writes over the last one (Ctrl-S)
    bool redraw = false;            // the display settings or the outlines changed
    bool unpresented = false;       // a frame was taken but not yet shown
    bool rgbCurrent = false;        // rgb holds the front frame through convertedDisplay (no frame taken since)
    DisplaySettings convertedDisplay;
    uint64_t presentedGeneration = 0;
    Clock::time_point lastPresent = Clock::now();
    bool captionStale = true;
    uint32_t passesAtReport = 0;
    uint64_t generationAtReport = 0;
    double passesPerSecond = 0.0;
    Clock::time_point lastReport = Clock::now();

    SceneDocument& document = session.document;
    // An edit of the keys or the palette: made, or refused with its reason in the status line.
    const auto edit = [&](const auto& make) {
        std::string refusal;
        try {
            if (document.apply(make(), refusal)) {
                session.message = document.lastDone()->what;
                return;
            }
        } catch (const std::bad_alloc&) {
            refusal = "not enough memory for this edit";
        }
        session.message = refusal;
        note(refusal);
    };
    const auto historyStep = [&](bool forward) {
        std::string refusal;
        const Edit* step = forward ? nullptr : document.lastDone();
        const std::string what = step ? step->what : std::string();
        if (forward ? document.redo(refusal) : document.undo(refusal)) {
            session.message = forward ? "redo " + document.lastDone()->what : "undo " + what;
        } else {
            session.message = !refusal.empty() ? refusal : forward ? "nothing to redo" : "nothing to undo";
        }
    };
    std::string messageShown;   // the message the status line was last made with

    while (!quit) {
        const Clock::time_point frameStart = Clock::now();
        PointerInput::Change change;
        bool restart = false;
        bool exposureFromPicture = false;
        bool switchEstimator = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (event.key.keysym.sym == SDLK_ESCAPE) quit = true;
                if (event.type != SDL_KEYDOWN) break;
                if (event.key.keysym.mod & KMOD_CTRL) {
                    // With Ctrl: the history, duplicating, saving over the last save.
                    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
                    change |= pointer.leftUp(document, session.window);   // a drag in flight is made first
                    switch (event.key.keysym.sym) {
                    case SDLK_z:
                        historyStep(shift);
                        break;
                    case SDLK_y:
                        historyStep(true);
                        break;
                    case SDLK_d:
                        if (document.selection) {
                            const ScenePoint offset = duplicateOffset(
                                document, *document.selection, DUPLICATE_OFFSET_PIXELS * session.window.unitsPerPixel());
                            edit([&] { return duplicateEdit(document, *document.selection, offset.x, offset.y); });
                        }
                        break;
                    case SDLK_s:
                        savePending = saveOver = true;
                        break;
                    default:
                        break;
                    }
                    break;
                }
                switch (event.key.keysym.sym) {
                case SDLK_DELETE:
                    change |= pointer.leftUp(document, session.window);
                    if (document.selection) edit([&] { return deleteEdit(document, *document.selection); });
                    break;
                case SDLK_n: {
                    const int kinds = static_cast<int>(addableKinds().size());
                    session.palette = session.palette + 1 < kinds ? session.palette + 1 : -1;
                    session.message = session.palette < 0 ? std::string("add: off")
                                                          : std::string("add: ") + addableKinds()[session.palette].name +
                                                                " (click to place, N for the next kind)";
                    break;
                }
                case SDLK_UP:
                case SDLK_DOWN:
                    if (document.selection && !session.shown.panel.empty()) {
                        const size_t rows = session.shown.panel.size();
                        size_t& row = session.shown.propertyRow;
                        row = event.key.keysym.sym == SDLK_UP ? (row + rows - 1) % rows : (row + 1) % rows;
                        redraw = true;
                    }
                    break;
                case SDLK_LEFTBRACKET:
                case SDLK_RIGHTBRACKET:
                    change |= pointer.leftUp(document, session.window);
                    if (document.selection) {
                        const int steps = event.key.keysym.sym == SDLK_RIGHTBRACKET ? 1 : -1;
                        const ObjectRef object = *document.selection;
                        try {
                            if (std::optional<Edit> e = propertyEdit(document, object, session.shown.propertyRow, steps)) {
                                edit([&] { return std::move(*e); });
                            }
                        } catch (const std::bad_alloc&) {
                            session.message = "not enough memory for this edit";
                        }
                    }
                    break;
                case SDLK_e:
                    session.display.exposure = std::min(session.display.exposure + 1.0, MAX_EXPOSURE);
                    redraw = captionStale = true;
                    break;
                case SDLK_d:
                    session.display.exposure = std::max(session.display.exposure - 1.0, MIN_EXPOSURE);
                    redraw = captionStale = true;
                    break;
                case SDLK_g:
                    session.display.transfer =
                        session.display.transfer == Transfer::Linear ? Transfer::Srgb : Transfer::Linear;
                    redraw = captionStale = true;
                    break;
                case SDLK_o:
                    session.outlines = !session.outlines;
                    redraw = true;
                    break;
                case SDLK_i:
                    showStatus = !showStatus && text.ready();
                    redraw = true;
                    break;
                case SDLK_F1:
                case SDLK_h:
                    showHelp = !showHelp && text.ready();
                    if (showHelp) helpOverlay.turn(-static_cast<int>(helpOverlay.page()));   // opens on its first page
                    redraw = true;
                    break;
                case SDLK_PAGEDOWN:
                case SDLK_PAGEUP:
                    if (showHelp) {
                        helpOverlay.turn(event.key.keysym.sym == SDLK_PAGEDOWN ? 1 : -1);
                        redraw = true;
                    }
                    break;
                case SDLK_SPACE:
                    session.paused = !session.paused;
                    renderer->setPaused(session.paused);
                    captionStale = true;
                    break;
                case SDLK_r:
                    restart = true;
                    break;
                case SDLK_a:
                    exposureFromPicture = true;
                    break;
                case SDLK_TAB:
                    switchEstimator = true;
                    break;
                case SDLK_s:
                    savePending = true;
                    saveOver = false;
                    break;
                default:
                    break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT && session.palette >= 0) {
                    // The palette's kind, centred where the click is (on the grid with Shift).
                    change |= pointer.leftUp(document, session.window);
                    ScenePoint at = session.window.sceneAt(event.button.x, event.button.y);
                    if (SDL_GetModState() & KMOD_SHIFT) at = ScenePoint{snappedToGrid(at.x), snappedToGrid(at.y)};
                    const double size = ADDED_SPAN * session.window.unitsPerPixel() *
                                        std::min(session.window.width, session.window.height);
                    const AddableKind& kind = addableKinds()[session.palette];
                    session.palette = -1;
                    edit([&] { return addEdit(document, kind, at, size); });
                } else if (event.button.button == SDL_BUTTON_LEFT) {
                    pointer.setSnap((SDL_GetModState() & KMOD_SHIFT) != 0);
                    change |= pointer.leftDown(document, session.window, event.button.x, event.button.y,
                                               (SDL_GetModState() & KMOD_CTRL) != 0);
                    if (!pointer.message().empty()) session.message = pointer.message();
                } else if (event.button.button == SDL_BUTTON_RIGHT) {
                    pointer.rightDown(event.button.x, event.button.y);
                } else if (event.button.button == SDL_BUTTON_WHEELUP || event.button.button == SDL_BUTTON_WHEELDOWN) {
                    const int notches = event.button.button == SDL_BUTTON_WHEELUP ? 1 : -1;
                    change |= pointer.wheel(document, session.window, notches, event.button.x, event.button.y);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && pointer.dragging()) {
                    change |= pointer.leftUp(document, session.window);
                    if (!pointer.message().empty()) {
                        session.message = pointer.message();
                        note(session.message);
                    } else if (document.version() != session.shown.version && document.lastDone()) {
                        session.message = document.lastDone()->what;
                    }
                }
                if (event.button.button == SDL_BUTTON_RIGHT) pointer.rightUp();
                break;
            case SDL_MOUSEMOTION:
                change |= pointer.motion(document, session.window, event.motion.x, event.motion.y,
                                         (event.motion.state & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0,
                                         (event.motion.state & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0);
                break;
            default:
                break;
            }
        }
        // The drag follows the pointer once for all this phase's motions.  SDL's button state has every release,
        // also one its full queue dropped: a drag whose button is up ends here, where no motion may follow.
        pointer.setSnap((SDL_GetModState() & KMOD_SHIFT) != 0);
        change |= pointer.settle(document, session.window);
        if (pointer.dragging() && !(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_LEFT))) {
            change |= pointer.leftUp(document, session.window);
            if (!pointer.message().empty()) {
                session.message = pointer.message();
                note(session.message);
            }
        }
        const ShownScene::Update shown = session.shown.update(document, change.scene);
        if (shown.edited) {
            change.scene = true;
            // An edit may have brought in what the estimator cannot render (glass or a light under demo): then
            // the one the viewer would open the scene with.  Whether it can is asked again only when the parts
            // that decide it changed.
            if (shown.parts && !estimatorRendersParts(session.estimator, session.shown.parts)) switchEstimator = true;
        }
        if (shown.selection) change.selection = true;
        if (shown.panel) redraw = true;
        // Compared, then copied into storage it keeps: no allocation while nothing is said.
        if (change.selection) redraw = true;
        if (session.message != messageShown) {
            messageShown = session.message;
            redraw = captionStale = true;
        }
        // One change a frame, however many events brought it.
        if (change.any()) {
            session.generation =
                renderer->change(session.shown.rendered, document.lights(), document.shapeArcs(), session.window.view);
        } else if (restart) {
            session.generation = renderer->restart();
        }
        if (switchEstimator) {
            // The next estimator that renders the scene: a renderer of its own, made after the last one is gone.
            const std::vector<Estimator> fit = estimatorsForScene(segments, session.document.shapeArcs(), lights);
            const auto at = std::find(fit.begin(), fit.end(), session.estimator);
            const Estimator next = at == fit.end() ? defaultEstimatorFor(segments, session.document.shapeArcs(), lights)
                                   : at + 1 == fit.end() ? fit.front() : *(at + 1);
            if (next != session.estimator) {
                const Estimator before = session.estimator;
                renderer.reset();
                settings.view = session.window.view;
                try {
                    settings.estimator = next;
                    renderer = std::make_unique<ProgressiveRenderer>(settings, segments, lights, session.document.shapeArcs());
                    session.estimator = next;
                    std::string refusal;
                    estimatorFitsScene(next, session.sceneName, segments, session.document.shapeArcs(), lights, refusal, notes);
                    for (const std::string& line : notes) note(line);
                    const std::string said = notes.empty() ? std::string() : notes.front();
                    session.message = switchEstimator && change.scene
                                          ? session.message + "; now " + estimatorName(next) + (said.empty() ? "" : ": " + said)
                                          : said;
                } catch (const std::bad_alloc&) {
                    session.message = std::string("not enough memory for the ") + estimatorName(next) + " estimator";
                    note(session.message);
                    settings.estimator = before;
                    renderer = std::make_unique<ProgressiveRenderer>(settings, segments, lights, session.document.shapeArcs());
                }
                if (session.paused) renderer->setPaused(true);
                session.generation = 1;
                presentedGeneration = 0;
                passesAtReport = 0;
                generationAtReport = 0;
                unpresented = rgbCurrent = false;
                captionStale = true;
                change = PointerInput::Change{};
                restart = false;
            }
        }
        if (renderer->failed()) return fail("not enough memory to go on rendering", EXIT_FAILED);

        // A frame of a new scene or view is shown at once; further means at the display's pace.
        if (renderer->frames().take()) {
            unpresented = true;
            rgbCurrent = false;
        }
        const Frame& frame = renderer->frames().front();
        const Clock::time_point now = Clock::now();
        // The exposure from the picture: on A from the one shown, and with --exposure auto once the first mean has its passes.
        if (exposureFromPicture ||
            (autoExposurePending && frame.generation == session.generation && frame.passes >= AUTO_EXPOSURE_PASSES)) {
            session.display.exposure = autoExposure(frame.image, luminances);
            if (exposureFromPicture) session.message = "exposure from the picture";
            autoExposurePending = false;
            redraw = captionStale = true;
        }
        // While passes are being added the window is presented every frame interval whether or not a mean came
        // since (a pass may be longer than a frame); a frame of a new scene or view at once.
        const bool accumulating = !session.paused;
        const bool frameDue = now - lastPresent >= FRAME_INTERVAL;
        if (redraw || (unpresented && frame.generation != presentedGeneration) || ((unpresented || accumulating) && frameDue)) {
            rgbCurrent = rgbCurrent && session.display.exposure == convertedDisplay.exposure &&
                         session.display.transfer == convertedDisplay.transfer;
            presentFrame(screen, frame.image, session.display, session.outlines ? &session.shown.rendered : nullptr, document.lights(),
                         session.window, rgb, session.document.shapeArcs(), rgbCurrent);
            rgbCurrent = true;
            convertedDisplay = session.display;
            drawOverlays(screen, text, document, session.shown, session.window,
                         OverlayState{session.outlines, options.pictureOnly, showStatus ? &status.text() : nullptr,
                                      showHelp ? &helpOverlay : nullptr});
            SDL_Flip(screen);
            if (timingLog) {
                std::fprintf(timingLog, "present %lld %llu %llu %u\n",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                        std::chrono::steady_clock::now().time_since_epoch())
                                                        .count()),
                             static_cast<unsigned long long>(frame.generation),
                             static_cast<unsigned long long>(session.generation), frame.passes);
            }
            lastPresent = now;
            presentedGeneration = frame.generation;
            unpresented = redraw = false;
        }
        if (savePending && frame.generation == session.generation && frame.passes > 0) {
            save(frame, session, rgb, saveOver);
            rgbCurrent = false;   // the save converted into rgb with the display as it is now
            savePending = false;
        }

        const double sinceReport = std::chrono::duration<double>(now - lastReport).count();
        if (sinceReport >= CAPTION_SECONDS || captionStale) {
            const uint32_t passes = frame.generation == session.generation ? frame.passes : 0;
            if (sinceReport >= CAPTION_SECONDS) {
                const uint32_t before = generationAtReport == frame.generation ? passesAtReport : 0;
                passesPerSecond = passes >= before ? (passes - before) / sinceReport : 0.0;
                passesAtReport = passes;
                generationAtReport = frame.generation;
                lastReport = now;
            }
            if (caption.update(session.sceneName, session.estimator, passes, passesPerSecond, session.display.exposure,
                               session.display.transfer, session.paused)) {
                SDL_WM_SetCaption(caption.text().c_str(), "segtrace-view");
            }
            captionStale = false;
            if (status.update(StatusFields{session.sceneName, session.estimator, passes, passesPerSecond,
                                           session.display.exposure, session.display.transfer, session.paused,
                                           session.message})) {
                redraw = redraw || showStatus;
            }
        }

        // Events are read every EVENT_INTERVAL, and a published frame wakes the loop sooner; while accumulating,
        // or with a mean not yet shown, the next frame is due a frame interval after the last one presented.
        const Clock::time_point due = std::min(frameStart + EVENT_INTERVAL, unpresented || !session.paused
                                                                                ? lastPresent + FRAME_INTERVAL
                                                                                : frameStart + EVENT_INTERVAL);
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now());
        if (!quit && wait.count() > 0) renderer->frames().waitFresh(wait);
    }
    std::puts("Exited cleanly");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As in the window program and segtrace-render, before any arithmetic that shapes the picture.
    enableFastFloatMode();
    // As segtrace-render: standard output into a closed pipe is a failed write, not the end of the program.
    reportWriteSignalsAsErrors();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for this picture (try a smaller --size)", EXIT_FAILED);
    }
}
