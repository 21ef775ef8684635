// ProgressiveRenderer: the engine on a thread of its own, converging on the current scene and view and restarting on every change.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/engine.h"
#include "scene/point_light.h"
#include "scene/scene.h"
#include "scene/segment.h"
#include "viewer/frame_exchange.h"

// The coarse picture after a change: one estimate per step × step block, the
// step chosen so that about PREVIEW_ACROSS estimates span the longer side.
constexpr uint32_t PREVIEW_ACROSS = 64;
uint32_t previewStep(uint32_t width, uint32_t height);
// A preview that takes longer than PREVIEW_SECONDS doubles the next one's
// step (a quarter of the estimates), up to MAX_PREVIEW_STEP; one that takes
// less than a quarter of it halves the step back towards previewStep().  So
// a scene whose estimates are slow (thousands of segments, a busy machine)
// still shows its first picture within a frame or two of a change.
constexpr double PREVIEW_SECONDS = 0.012;
constexpr uint32_t MAX_PREVIEW_STEP = 64;
uint32_t nextPreviewStep(uint32_t step, uint32_t standard, double seconds);
constexpr double TARGET_CALL_SECONDS = 1.0 / 60.0;   // passes are added in batches of about this long
constexpr uint32_t MAX_PASSES_PER_CALL = 64;
constexpr int RENDER_NICENESS = 5;    // the render threads yield to the window's thread (events, presentation)

// A control thread owns the engine (whose pool renders on `settings.threads`
// threads, the control thread among them).  It lowers its scheduling priority
// by RENDER_NICENESS before it creates the engine, whose threads inherit it,
// so the thread that reads events and presents frames is never queued
// behind them.  After every change it publishes
// the coarse preview (its step kept to PREVIEW_SECONDS by nextPreviewStep),
// then adds passes to the mean in batches that take
// about TARGET_CALL_SECONDS, publishing the mean after each.  A change
// cancels the batch in flight, pixel by pixel.  The frames go through
// frames(); the main thread takes them from there.
class ProgressiveRenderer {
public:
    // The segments and the lights (point, spot and beam) change with change().
    // Throws std::bad_alloc when the engine's sum image does not fit.
    // `arcs`: the scene's curves, which change with the change() that takes them.
    ProgressiveRenderer(const EngineSettings& settings, const std::vector<Segment>& segments,
                        const std::vector<PointLight>& lights = {}, const std::vector<Arc>& arcs = {});
    ~ProgressiveRenderer();   // stops the batch in flight and joins the thread
    ProgressiveRenderer(const ProgressiveRenderer&) = delete;
    ProgressiveRenderer& operator=(const ProgressiveRenderer&) = delete;

    // A new scene or view, or the same again (a restart): the mean starts
    // over.  Returns the new generation, which the frames of it carry.
    uint64_t change(const std::vector<Segment>& segments, const View& view);
    uint64_t change(const std::vector<Segment>& segments, const std::vector<PointLight>& lights, const View& view);
    uint64_t change(const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                    const std::vector<Arc>& arcs, const View& view);
    uint64_t restart();

    // While paused no passes are added; a change still gets its preview.
    void setPaused(bool paused);

    FrameExchange& frames() { return frames_; }
    uint32_t threads() const { return engine_->threads(); }

    // Set (once) when the render thread ran out of memory; it then stops.
    bool failed() const { return failed_.load(); }

    // Batches of passes a change cut short, thrown away unpublished: none of
    // their passes is in any mean.
    uint64_t cancelledBatches() const { return cancelledBatches_.load(); }

private:
    void run();
    void startGeneration(const View& view);
    void addBatch();

    std::unique_ptr<Engine> engine_;   // made and used by the render thread
    FrameExchange frames_;
    std::mutex lock_;
    std::condition_variable wake_;
    // Shared with the main thread, under lock_.
    std::vector<Segment> pendingSegments_;
    std::vector<PointLight> pendingLights_;
    std::vector<Arc> pendingArcs_;
    View pendingView_ = UNIT_VIEW;
    uint64_t pendingGeneration_ = 1;   // the first scene is generation 1
    bool paused_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> failed_{false};
    std::atomic<uint64_t> cancelledBatches_{0};
    // The render thread's own.
    std::vector<Segment> segments_;
    std::vector<PointLight> lights_;
    std::vector<Arc> arcs_;
    Scene scene_;
    uint64_t generation_ = 0;
    uint32_t passesPerCall_ = 1;
    uint32_t previewStep_ = 1;   // the next preview's (nextPreviewStep)
    std::thread thread_;
};

// Adds `segments` to `scene` in order, then `arcs`, and prepares it (on equal distances the later one wins).
void prepareSegments(Scene& scene, const std::vector<Segment>& segments, const std::vector<Arc>& arcs = {});
