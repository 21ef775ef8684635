// FrameExchange: the latest picture, handed from the render thread to the display thread without either waiting on the other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "image/image.h"

// One picture and what it shows.
struct Frame {
    explicit Frame(uint32_t width, uint32_t height) : image(width, height) {}
    Image image;               // the mean of `passes` passes, or with passes = 0 the coarse preview
    uint32_t passes = 0;
    uint32_t previewStep = 1;  // with passes = 0, the preview's step (Engine::preview)
    uint64_t generation = 0;   // which scene and view (ProgressiveRenderer::change counts them)
};

// Three frames: the producer fills back(), publish() swaps it with the middle
// one; the consumer's take() swaps the middle one with front() when it is
// newer.  The lock is held only to swap two pointers, so the producer never
// waits for a conversion or a flip, and the consumer reads front() unlocked.
// The consumer may sleep in waitFresh() until a frame is published.
class FrameExchange {
public:
    FrameExchange(uint32_t width, uint32_t height) : frames_{Frame(width, height), Frame(width, height), Frame(width, height)} {}
    FrameExchange(const FrameExchange&) = delete;
    FrameExchange& operator=(const FrameExchange&) = delete;

    // Producer side.
    Frame& back() { return *back_; }
    void publish() {
        std::lock_guard<std::mutex> hold(lock_);
        std::swap(back_, middle_);
        fresh_ = true;
        published_.notify_one();
    }

    // Consumer side: whether front() changed.
    bool take() {
        std::lock_guard<std::mutex> hold(lock_);
        if (!fresh_) return false;
        std::swap(front_, middle_);
        fresh_ = false;
        return true;
    }
    const Frame& front() const { return *front_; }

    // Sleeps until a frame newer than front() is waiting or `timeout` has passed.
    void waitFresh(std::chrono::microseconds timeout) {
        std::unique_lock<std::mutex> hold(lock_);
        published_.wait_for(hold, timeout, [&] { return fresh_; });
    }

private:
    Frame frames_[3];
    Frame* back_ = &frames_[0];
    Frame* middle_ = &frames_[1];
    Frame* front_ = &frames_[2];
    bool fresh_ = false;
    std::mutex lock_;
    std::condition_variable published_;
};
