// OutputFiles: every file of one run, checked before the work, written whole after it, then put in place.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Where an output's writer puts the file: `file` is an empty temporary file in
// the destination's folder, open for writing; `temporaryPath` is its name, for
// a library that opens files by name (it may then leave `file` untouched).
struct OutputTarget {
    FILE* file;
    const char* temporaryPath;
};

// Writes one whole output to the target.  Returns false with `reason` set to
// why (for a failed write, strerror(errno) of the call that failed).
using OutputWriter = std::function<bool(const OutputTarget& target, std::string& reason)>;

// The outputs of a run and their life:
//
//   1. add(path, writer) for each output, before the work starts;
//   2. check() refuses a path that cannot take a file (a missing or
//      read-only folder, a name taken by a folder, a link, a pipe or a device),
//      before the work, so that a bad path costs no work;
//   3. the work fills what the writers read;
//   4. commit() writes every output to a temporary file next to its
//      destination (flushed and synced), then renames each complete one over
//      its destination.
//
// Nothing of an output appears under its name until it is complete.  A file
// that cannot be written or put in place leaves its destination as it was
// (an older file of that name is kept) and costs no other output.  Temporary
// files exist only during commit(); an interrupting signal that can be caught
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGVTALRM, SIGPROF) and would end the program removes them before it ends,
// and so does destruction (an exception).  commit() handles only the signals
// whose action is the default, and puts their actions back when it returns:
// an ignored signal stays ignored, and a signal the program handles itself
// keeps its handler (a program with threads of its own blocks the signals in
// them, so that the thread that commits takes every signal).
//
// Adding an output (an EXR, say) is one add() in the program beside the
// others, with a writer that reports its reason; nothing else changes.
class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    ~OutputFiles();

    void add(const std::string& path, OutputWriter write);

    // Makes commit() place every output or none: when one cannot be
    // written, the others are not put in place either (for files that only
    // make sense together, such as a picture and the scene it shows).
    void allOrNone() { allOrNone_ = true; }

    // Whether every path can take a new file now.  Fails with one line
    // "cannot write 'PATH': REASON" for the first that cannot.
    bool check(std::string& error) const;

    // Writes and places every output.  On failure `report` is one line: each
    // failure "cannot write 'PATH': REASON", then which files were written
    // ("written: 'A', 'B'" or "nothing written").
    bool commit(std::string& report);

private:
    struct Output {
        std::string path;
        OutputWriter write;
        std::string temporaryPath;   // while a temporary file exists
        int slot = -1;               // its entry in the signal handler's table
        std::string failure;         // empty while all is well
    };

    bool writeTemporary(Output& output);
    void removeTemporary(Output& output);

    std::vector<Output> outputs_;
    bool allOrNone_ = false;
};

// Makes writes that would end the program by a signal fail with a reason
// instead: SIGPIPE (a closed pipe on standard output) becomes EPIPE and
// SIGXFSZ (the file size limit) EFBIG.
void reportWriteSignalsAsErrors();
