// ProgressiveRenderer: the engine on a thread of its own, converging on the current scene and view and restarting on every change.
#include "viewer/progressive_renderer.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <exception>
#include <future>
#include <new>

uint32_t previewStep(uint32_t width, uint32_t height) {
    return std::max(1u, (std::max(width, height) + PREVIEW_ACROSS - 1) / PREVIEW_ACROSS);
}

uint32_t nextPreviewStep(uint32_t step, uint32_t standard, double seconds) {
    if (seconds > PREVIEW_SECONDS) return std::max(standard, std::min(2 * step, MAX_PREVIEW_STEP));
    if (seconds < PREVIEW_SECONDS / 4) return std::max(standard, step / 2);
    return std::max(standard, step);
}

void prepareSegments(Scene& scene, const std::vector<Segment>& segments, const std::vector<Arc>& arcs) {
    for (const Segment& s : segments) scene.addSegment(s);
    for (const Arc& a : arcs) scene.addArc(a);
    scene.prepare();
}

ProgressiveRenderer::ProgressiveRenderer(const EngineSettings& settings, const std::vector<Segment>& segments,
                                         const std::vector<PointLight>& lights, const std::vector<Arc>& arcs)
    : frames_(settings.width, settings.height), pendingSegments_(segments), pendingLights_(lights),
      pendingArcs_(arcs), pendingView_(settings.view), arcs_(arcs) {
    std::promise<void> started;
    std::future<void> engineMade = started.get_future();
    // The render thread, and the engine's threads it starts, take no signal
    // sent to the process: every one goes to the main thread, which may be
    // saving with them held (the faults a thread causes itself stay open).
    sigset_t all, previous;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    struct MaskBack {
        const sigset_t& mask;
        ~MaskBack() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } maskBack{previous};
    thread_ = std::thread([this, settings, &started] {
        // Per thread on Linux, and inherited by the threads this one starts: the engine's pool.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), RENDER_NICENESS);
        try {
            engine_ = std::make_unique<Engine>(settings);
        } catch (...) {
            started.set_exception(std::current_exception());
            return;
        }
        started.set_value();
        run();
    });
    try {
        engineMade.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

ProgressiveRenderer::~ProgressiveRenderer() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t ProgressiveRenderer::change(const std::vector<Segment>& segments, const View& view) {
    uint64_t generation;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pendingSegments_ = segments;   // reuses the vector's storage
        pendingView_ = view;
        generation = ++pendingGeneration_;
        cancel_ = true;
    }
    wake_.notify_all();
    return generation;
}

uint64_t ProgressiveRenderer::change(const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                                     const View& view) {
    uint64_t generation;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pendingSegments_ = segments;   // reuses the vectors' storage
        pendingLights_ = lights;
        pendingView_ = view;
        generation = ++pendingGeneration_;
        cancel_ = true;
    }
    wake_.notify_all();
    return generation;
}

uint64_t ProgressiveRenderer::change(const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                                     const std::vector<Arc>& arcs, const View& view) {
    uint64_t generation;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pendingSegments_ = segments;   // reuses the vectors' storage
        pendingLights_ = lights;
        pendingArcs_ = arcs;
        pendingView_ = view;
        generation = ++pendingGeneration_;
        cancel_ = true;
    }
    wake_.notify_all();
    return generation;
}

uint64_t ProgressiveRenderer::restart() {
    uint64_t generation;
    {
        std::lock_guard<std::mutex> hold(lock_);
        generation = ++pendingGeneration_;
        cancel_ = true;
    }
    wake_.notify_all();
    return generation;
}

void ProgressiveRenderer::setPaused(bool paused) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        paused_ = paused;
    }
    wake_.notify_all();
}

void ProgressiveRenderer::startGeneration(const View& view) {
    scene_.pointLights = lights_;   // reuses the vector's storage
    prepareSegments(scene_, segments_, arcs_);
    engine_->setView(view);   // and forgets every pass
    Frame& frame = frames_.back();
    const uint32_t standard = previewStep(frame.image.width, frame.image.height);
    const auto start = std::chrono::steady_clock::now();
    const uint32_t step = std::max(previewStep_, standard);
    const bool whole = engine_->preview(scene_, step, frame.image, &cancel_);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A preview cut short by the next change after its time counts as slow too: during a drag whose steps come
    // faster than the preview, the step grows until one is shown.
    if (whole || seconds > PREVIEW_SECONDS) previewStep_ = nextPreviewStep(step, standard, seconds);
    if (!whole) return;   // a newer change is waiting
    frame.passes = 0;
    frame.previewStep = step;
    frame.generation = generation_;
    frames_.publish();
}

void ProgressiveRenderer::addBatch() {
    const auto start = std::chrono::steady_clock::now();
    // Cancelled part-way, the sum is incomplete: the change that is waiting resets it (startGeneration), and
    // nothing of it is published.
    if (!engine_->addPasses(scene_, passesPerCall_, &cancel_)) {
        cancelledBatches_.fetch_add(1);
        return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Frame& frame = frames_.back();
    engine_->mean(frame.image);
    frame.passes = engine_->passes();
    frame.generation = generation_;
    frames_.publish();
    // The next batch: as many passes as take about TARGET_CALL_SECONDS at this batch's pace.
    const double perPass = seconds / passesPerCall_;
    const double fit = perPass > 0.0 ? TARGET_CALL_SECONDS / perPass : MAX_PASSES_PER_CALL;
    passesPerCall_ = static_cast<uint32_t>(std::clamp(fit, 1.0, static_cast<double>(MAX_PASSES_PER_CALL)));
}

void ProgressiveRenderer::run() {
    try {
        for (;;) {
            bool changed = false;
            View view = UNIT_VIEW;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [&] { return stopping_ || pendingGeneration_ != generation_ || !paused_; });
                if (stopping_) return;
                if (pendingGeneration_ != generation_) {
                    // Taken under the lock with the cancel flag cleared: a change after this sets it again.
                    generation_ = pendingGeneration_;
                    segments_ = pendingSegments_;
                    lights_ = pendingLights_;
                    arcs_ = pendingArcs_;
                    view = pendingView_;
                    cancel_ = false;
                    changed = true;
                }
            }
            if (changed) {
                startGeneration(view);
            } else {
                addBatch();
            }
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
    }
}
