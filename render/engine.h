// Engine: a scheduler of passes over a film, the pixel estimators' tiles and the light estimator's rounds of splats shared out on a pool of threads.
//
// Pixel (c, r)'s estimate in pass k is a pure function of (scene, view, size,
// seed, k, c, r): it draws from its own counter-based random stream (see
// render/pixel_sampler.h).  Each pixel's sum adds its passes in pass order,
// so the sum is the same bytes for any thread count and any tile order.
// Memory is the film (render/film.h); the threads share it and hold nothing
// per pixel.
//
// Passes are summed in blocks of PASS_BLOCK: the sum is that of block 1
// (passes 1 .. PASS_BLOCK), and each later block's passes are added from
// zero into a sum of their own, which is then folded into the film's
// (Film::addBlock), block by block in order.  So a block can be rendered
// anywhere, by another process too (restartAt, sumHigh, sumLow), and folded
// in where the picture is (addBlock), giving the same bytes.
//
// Light's blocks after the first are cut once more, by paths: part p of
// LIGHT_PATH_PARTS holds paths ⌊N p / P⌋ .. ⌊N (p + 1) / P⌋ − 1 of each of
// the block's N-path passes, summed from zero over the block's passes, and
// the parts are folded in part order (addLightPart).  A part too can be
// rendered anywhere and folded in where the picture is.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"
#include "render/estimators.h"
#include "render/film.h"
#include "render/light_rounds.h"
#include "render/light_sampler.h"
#include "render/spectral/spectral_scene.h"
#include "image/view.h"
#include "scene/scene.h"

// The processors this process may run on (its affinity mask), at least 1.
uint32_t availableProcessors();

// What each pass estimates with: the estimators of the registry
// (render/estimators.h).  Those that trace from the pixels (the window's,
// window/estimator.h, path and nee) add one sample per pixel and pass to
// the film, each drawing from the pixel's own stream
// of the pass.  Light tracing (render/light_tracer.h), which traces from the
// lights, adds splats to every pixel its paths cross.
//
// A pass of Light is lightPathsPerPass(width, height) light paths, path k
// drawing from its own stream (PixelUniforms(seed, k, pass,
// StreamUse::LightPath)), traced in chunks into splat lists and added to the
// film region by region in a fixed order (render/light_rounds.h), so each
// pixel's sum adds the same numbers in the same order for any thread count.
// Light's picture is the box-filtered one whatever the pixel filter (its
// pieces' lengths are measured over each pixel's square).

// Passes per block of the sum (see the top of this file).
constexpr uint32_t PASS_BLOCK = 8;

// Parts of each light block after the first (see the top of this file).
constexpr uint32_t LIGHT_PATH_PARTS = 4;

// Light paths per pass: 128 W H / (W + H) (at least one), 16 384 at 256 × 256.
// A path's pieces cross about (W + H) / 2 pixels each, so the work of a pass
// grows as the pixels do, and a pass costs about what a `path` pass costs at
// any size (README: The light estimator).
uint32_t lightPathsPerPass(uint32_t width, uint32_t height);

// The light estimator's preview paths at preview step `step`: a step-th of
// a pass's, rounded up (the pixel estimators' preview is cheaper than a
// pass by the step's square; light's splats need more paths to cover it).
uint32_t lightPreviewPaths(uint32_t width, uint32_t height, uint32_t step);

// Where in its pixel each estimate is taken.  Point: at the pixel's sample
// point (PixelPositions::x(c), y(r), the top left corner of its square), the
// window's rule.  Box: at a point uniform over the pixel's square
// (PixelPositions::x(c, fx), y(r, fy)), so the picture is the mean over the
// square.  Box's fractions (fx, fy) come from the pixel's own stream of the
// pass kept for positions (PixelUniforms with StreamUse::PixelPosition), two
// words per estimate in order fx then fy: for `demo` one position per pass
// (its eight directions leave one point), for `path` one per path.  The
// estimator's own draws are the same under both filters.
enum class PixelFilter { Point, Box };

struct EngineSettings {
    uint32_t width = 256;
    uint32_t height = 256;
    View view = UNIT_VIEW;   // scene units; must fit the size (viewFitsSize)
    uint64_t seed = 0;       // selects independent random streams
    uint32_t threads = 0;    // 0: availableProcessors()
    Estimator estimator = Estimator::Demo;
    uint32_t bounces = 16;   // the path, nee and light estimators' most bounces per path
    PixelFilter pixelFilter = PixelFilter::Point;
    // path, nee and light carry four wavelengths per path instead of RGB
    // (render/spectral/); a scene that needs it (needsSpectral) is rendered
    // so whatever this says.
    bool spectral = false;
};

// Whether `settings` render `scene` spectrally.
bool rendersSpectrally(const EngineSettings& settings, const Scene& scene);

// The estimate of pixel (c, r) of a picture whose pixels are placed by
// `positions` (of the settings' view and size), in pass `pass` (from 1): one
// pass of one pixel as the engine renders it, with `settings`' estimator,
// pixel filter, seed and bounces; `lights` built for the scene (nee's light
// samples).  Not for Light, whose passes have no estimate of one pixel.
Color estimatePixel(const Scene& scene, const LightSampler& lights, const EngineSettings& settings,
                    const PixelPositions& positions, uint32_t c, uint32_t r, uint32_t pass);
// The same rendered spectrally, `spectra` built for the scene.
Color estimatePixelSpectral(const Scene& scene, const LightSampler& lights, const SpectralScene& spectra,
                            const EngineSettings& settings, const PixelPositions& positions, uint32_t c, uint32_t r,
                            uint32_t pass);

class TilePool;

class Engine {
public:
    // Allocates the film (std::bad_alloc if it does not fit) and starts the
    // threads (fewer if the system refuses some; at least the caller's).
    explicit Engine(const EngineSettings& settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineSettings& settings() const { return settings_; }

    // The threads that render, the calling one included.
    uint32_t threads() const;

    // Forgets every pass: the sum is zero and the next pass is pass 1.  Call
    // after the scene has changed, or after a cancelled addPasses.
    void reset();

    // A new view of the same size (it must fit the size), and reset().
    void setView(const View& view);

    // Renders passes passes() + 1 .. passes() + count of `scene` and adds
    // them to every pixel's sum, in pass order.  A block after the first
    // that one call leaves unfinished is folded in as it stands, and the next
    // call starts a sum of its own for the rest: calls that begin after pass
    // PASS_BLOCK begin at a block's start, or the sum depends on how the
    // passes were split into calls.  Returns true when all are added.  When
    // `cancel` becomes true it stops within a pixel's passes on each thread
    // (light: within a chunk of paths) and returns false:
    // the sum is then incomplete and passes() unchanged; reset() before the
    // next call.  Safe to call from one thread at a time.
    bool addPasses(const Scene& scene, uint32_t count, const std::atomic<bool>* cancel = nullptr);

    // The passes in the sum: passes 1 .. passes().
    uint32_t passes() const { return passes_; }

    // Forgets every pass, as reset(), but counts `passes` passes as done: the
    // next addPasses renders the block of passes + 1 on, alone in the sum
    // (`passes` a multiple of PASS_BLOCK, at least PASS_BLOCK).
    void restartAt(uint32_t passes);

    // Every pixel's sum as hi (sumHigh) and lo (sumLow), row-major.
    const Color* sumHigh() const { return film_.sumHigh(); }
    const Color* sumLow() const { return film_.sumLow(); }

    // Folds the sum of the `count` passes of the block after passes(),
    // rendered by another engine (its sumHigh and sumLow after restartAt and
    // addPasses), into this one's, as addPasses would have.
    void addBlock(const Color* high, const Color* low, uint32_t count);

    // Light only: part `part` (of LIGHT_PATH_PARTS) of passes passes() + 1
    // .. passes() + count, which lie in one block after the first, summed
    // from zero and folded into the sum; the passes are counted as added
    // with the last part.  After restartAt the sum is that part's alone, to
    // be folded in elsewhere (addBlock, `count` with the last part, else 0).
    // Cancelled as addPasses is.
    bool addLightPart(const Scene& scene, uint32_t count, uint32_t part, const std::atomic<bool>* cancel = nullptr);

    // The sum of channel index % 3 (r, g, b) of pixel index / 3 (row-major,
    // row 0 at the top) over the passes so far.
    double sum(size_t index) const { return film_.sum(index); }

    // The mean of the passes so far, each channel the sum divided by passes()
    // in double and rounded to float, into `image` (of the settings' size).
    // All zero before the first pass.
    void mean(Image& image) const { film_.mean(image, passes_); }

    // The mean as mean() makes it, in the memory of the sum, which goes with
    // it: the last call on this engine but its destruction.
    std::unique_ptr<Image> takeMean() { return film_.takeMean(passes_); }

    // A quick picture after a change, apart from the sum: pass 1's estimate of
    // every pixel (c, r) with c and r multiples of `step`, written over its
    // step × step block of `image` (of the settings' size).  Returns false if
    // cancelled (then only some blocks are written).  Light has no estimate
    // of one pixel: its preview is pass 1 of every pixel from the first
    // lightPreviewPaths(width, height, step) of the pass's paths, each
    // weighted as one of that many (at step 1 the whole pass).
    bool preview(const Scene& scene, uint32_t step, Image& image, const std::atomic<bool>* cancel = nullptr);

private:
    // Paths firstPath .. endPath − 1 of passes first .. end − 1 of Light
    // into `film`, or into `image` as plain sums, each path weighted as one
    // of `paths` a pass (0: lightPathsPerPass).
    bool addLightPasses(const Scene& scene, uint32_t first, uint32_t end, uint32_t firstPath, uint32_t endPath,
                        Film* film, Image* image, const std::atomic<bool>* cancel, uint32_t paths = 0);
    // Folds `high` and `low` into the film's sum, in bands of rows on the threads.
    void foldIntoFilm(const Color* high, const Color* low);
    // spectra_ built for `scene` when it renders spectrally, else null.
    const SpectralScene* spectraFor(const Scene& scene);

    EngineSettings settings_;
    Film film_;
    uint32_t passes_ = 0;
    std::unique_ptr<TilePool> pool_;
    // The scene's lights by power, built again when the scene passed in has
    // been prepared again since (never per pass).
    LightSampler lights_;
    // The scene's colours as spectra, built like lights_ when it renders spectrally.
    SpectralScene spectra_;
    // Light only: its rounds of splat lists and the film's regions.
    std::unique_ptr<LightRounds> lightRounds_;
    // Light only: a later block's sums before they are folded into the film.
    std::unique_ptr<Film> blockFilm_;
};
