// Tests of OutputFiles: paths checked before the work, failures that cost no other file, no temporary file left by an exception or an ending signal.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/picture_files/output_files.h"

namespace {

// A fresh folder for each test, removed with everything in it afterwards.
class OutputFolder : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/segtrace-output-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0); }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // The folder's entries, sorted, dot files (temporary files) included.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* dir = opendir(folder_.c_str());
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void put(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    std::string folder_;
};

// A writer of `text` that fails, as a full disk would, when `reason` is given.
OutputWriter writes(const std::string& text, const std::string& reason = "") {
    return [text, reason](const OutputTarget& target, std::string& why) {
        if (!reason.empty()) {
            why = reason;
            return false;
        }
        return std::fwrite(text.data(), 1, text.size(), target.file) == text.size();
    };
}

TEST_F(OutputFolder, CheckRefusesNamesThatCannotTakeAFileAndCreatesNothing) {
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("elsewhere", path("link.png").c_str()), 0);
    ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0644), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {path("folder"), "cannot write '" + path("folder") + "': Is a directory"},
        {path("folder/"), "cannot write '" + path("folder/") + "': Is a directory"},
        {path("missing/a.png"), "cannot write '" + path("missing/a.png") + "': No such file or directory"},
        {path("link.png"), "cannot write '" + path("link.png") + "': it is a symbolic link (name the file itself)"},
        {path("pipe.png"), "cannot write '" + path("pipe.png") + "': not a regular file"},
    };
    for (const auto& c : cases) {
        OutputFiles outputs;
        outputs.add(path("fine.png"), writes("x"));
        outputs.add(c.path, writes("x"));
        std::string error;
        EXPECT_FALSE(outputs.check(error)) << c.path;
        EXPECT_EQ(error, c.message);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "link.png", "pipe.png"}));
}

TEST_F(OutputFolder, EveryOutputIsPlacedWholeAndOlderFilesAreReplaced) {
    put("a.png", "old a");
    OutputFiles outputs;
    outputs.add(path("a.png"), writes("new a"));
    outputs.add(path("b.pfm"), writes(std::string(100000, 'b')));
    std::string error;
    ASSERT_TRUE(outputs.check(error)) << error;
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.png"})) << "nothing is created before commit";
    ASSERT_TRUE(outputs.commit(error)) << error;
    EXPECT_EQ(contents("a.png"), "new a");
    EXPECT_EQ(contents("b.pfm"), std::string(100000, 'b'));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.png", "b.pfm"}));
}

// One output that cannot be written or placed keeps its older file, costs no
// other output, and the report names each failure and what was written.
TEST_F(OutputFolder, AFailureCostsNoOtherFileAndKeepsTheOlderFileOfItsName) {
    const struct {
        const char* what;
        const char* failing;   // which of a, b, c fails: a writer's reason, or a name turned folder
        bool asFolder;
        std::string report;
        std::vector<std::string> entries;
    } cases[] = {
        {"the_second_cannot_be_written", "b", false,
         "cannot write '" + path("b") + "': No space left on device; written: '" + path("a") + "', '" + path("c") + "'",
         {"a", "b", "c"}},
        {"the_first_becomes_a_folder", "a", true,
         "cannot write '" + path("a") + "': Is a directory; written: '" + path("b") + "', '" + path("c") + "'",
         {"a", "b", "c"}},
        {"all_fail", "abc", false,
         "cannot write '" + path("a") + "': No space left on device; cannot write '" + path("b") +
             "': No space left on device; cannot write '" + path("c") + "': No space left on device; nothing written",
         {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/*").c_str()), 0);
        OutputFiles outputs;
        for (const std::string name : {"a", "b", "c"}) {
            put(name, "old " + name);
            const bool fails = std::string(c.failing).find(name) != std::string::npos;
            outputs.add(path(name), writes("new " + name, fails && !c.asFolder ? "No space left on device" : ""));
        }
        std::string error;
        ASSERT_TRUE(outputs.check(error)) << error;
        if (c.asFolder) {   // during the work, the name became a folder that is not empty
            ASSERT_EQ(unlink(path(c.failing).c_str()), 0);
            ASSERT_EQ(mkdir(path(c.failing).c_str(), 0755), 0);
            put(std::string(c.failing) + "/inside", "kept");
        }
        EXPECT_FALSE(outputs.commit(error));
        EXPECT_EQ(error, c.report);
        EXPECT_EQ(entries(), c.entries) << "no temporary file is left";
        for (const std::string name : {"a", "b", "c"}) {
            const bool fails = std::string(c.failing).find(name) != std::string::npos;
            if (!fails) {
                EXPECT_EQ(contents(name), "new " + name);
            } else if (c.asFolder) {
                EXPECT_EQ(contents(name + "/inside"), "kept");
            } else {
                EXPECT_EQ(contents(name), "old " + name);
            }
        }
    }
}

TEST_F(OutputFolder, AWriterThatThrowsLeavesNoTemporaryFile) {
    put("a", "old a");
    {
        OutputFiles outputs;
        outputs.add(path("a"), writes("new a"));
        outputs.add(path("b"), [](const OutputTarget& target, std::string&) -> bool {
            std::fputs("partial", target.file);
            throw std::bad_alloc();
        });
        std::string error;
        ASSERT_TRUE(outputs.check(error));
        EXPECT_THROW(outputs.commit(error), std::bad_alloc);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(contents("a"), "old a");
}

void noCoreFiles() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// An ending signal that arrives while the temporary files exist removes them
// and still ends the program by that signal.  Each runs in a child process.
class EndingSignal : public OutputFolder, public testing::WithParamInterface<int> {};

TEST_P(EndingSignal, RemovesTheTemporaryFilesAndEndsTheProgram) {
    const int ending = GetParam();
    put("a", "old a");
    EXPECT_EXIT(
        {
            noCoreFiles();   // SIGQUIT and SIGXCPU would write one
            OutputFiles outputs;
            outputs.add(path("a"), writes("new a"));
            outputs.add(path("b"), [ending](const OutputTarget& target, std::string&) {
                std::fputs("partial", target.file);
                std::fflush(target.file);
                std::raise(ending);   // with the temporary files of a and b on disk
                return true;
            });
            std::string error;
            if (outputs.check(error)) outputs.commit(error);
            std::exit(0);
        },
        testing::KilledBySignal(ending), "");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(contents("a"), "old a");
}

INSTANTIATE_TEST_SUITE_P(Catchable, EndingSignal,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                                         SIGVTALRM, SIGPROF),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// In a child process: writes a small and a large file under a file size
// limit of 1000 bytes, and prints the report.
[[noreturn]] void writeUnderAFileSizeLimit(const std::string& small, const std::string& large) {
    reportWriteSignalsAsErrors();
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    OutputFiles outputs;
    outputs.add(small, writes("fits"));
    outputs.add(large, [](const OutputTarget& target, std::string& reason) {
        const std::string text(100000, 'x');
        if (std::fwrite(text.data(), 1, text.size(), target.file) == text.size()) return true;
        reason = std::strerror(errno);
        return false;
    });
    std::string error;
    if (!outputs.check(error) || outputs.commit(error)) std::exit(3);
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
}

// The write past the limit fails with EFBIG and its reason, instead of SIGXFSZ ending the program.
TEST_F(OutputFolder, AFileSizeLimitFailsTheWriteWithItsReason) {
    EXPECT_EXIT(writeUnderAFileSizeLimit(path("small"), path("large")), testing::ExitedWithCode(1),
                "cannot write '.*/large': File too large; written: '.*/small'");
    EXPECT_EQ(entries(), (std::vector<std::string>{"small"}));
    EXPECT_EQ(contents("small"), "fits");
}

}  // namespace
