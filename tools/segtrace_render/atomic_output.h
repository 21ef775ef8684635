// AtomicOutput: a file that appears under its name complete or not at all.
#pragma once

#include <cstdio>
#include <string>

// Writing goes to a temporary file in the destination's folder; publish()
// renames it over the destination.  Until then an interrupt (SIGINT, SIGTERM,
// SIGHUP) or destruction removes the temporary file.
class AtomicOutput {
public:
    AtomicOutput() = default;
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;
    ~AtomicOutput();

    // Creates the temporary file.  Fails, with `error` naming the path and the
    // reason, when the name is taken by anything but a plain file (a folder, a
    // symbolic link, a device) or its folder cannot take a new file.
    bool create(const std::string& path, std::string& error);

    FILE* stream() const { return stream_; }

    // Flushes, syncs and closes the temporary file; reports any write error.
    bool finish(std::string& error);

    // Renames the finished temporary file to the destination.
    bool publish(std::string& error);

    // Removes the published destination again (when a sibling output failed).
    void unpublish();

    // Closes and removes the temporary file if it is still there.
    void discard();

private:
    std::string path_;
    std::string tempPath_;
    FILE* stream_ = nullptr;
    int slot_ = -1;           // entry in the interrupt clean-up table
    bool published_ = false;
};
