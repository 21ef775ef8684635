// The installed scenes: the folder they live in, a scene found by name, and the list of them.
#include "tools/segtrace_render/scene_library.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/escaped_text.h"
#include "io/scene_file/scene_file.h"

namespace {

// Works on the text alone: "/usr/bin" gives "/usr", "/bin" gives "/", and a path without a slash
// gives ".".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Only ENOENT counts as absent; a stat that fails for another reason, such as EACCES, still
// returns true.
bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 || errno != ENOENT;
}

const std::string EXTENSION = ".json";

bool isSceneName(const std::string& file) {
    // The strict size test keeps the subtraction from wrapping and rejects a file called just
    // ".json"; for "a.json" (6 characters) the comparison starts at index 1.
    return file.size() > EXTENSION.size() && file.compare(file.size() - EXTENSION.size(), EXTENSION.size(), EXTENSION) == 0;
}

}  // namespace

std::string installedSceneFolder() {
    std::string program(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &program[0], program.size());
    // readlink cuts a long path without an error, so a result that fills the whole buffer may be
    // incomplete and gets the fixed folder, as a failure does.
    if (length <= 0 || static_cast<size_t>(length) >= program.size()) return "/usr/share/segtrace/scenes";
    program.resize(static_cast<size_t>(length));
    // A program at /opt/x/bin/prog gives /opt/x, then /opt/x/share/segtrace/scenes.
    return parentOf(parentOf(program)) + "/share/segtrace/scenes";
}

bool findScene(const std::string& name, const std::string& folder, std::string& path, std::string& error) {
    // A path that exists, or that exists but cannot be looked at, is the
    // user's file: the loader says what is wrong with it.
    if (exists(name)) {
        path = name;
        return true;
    }
    if (name.find('/') == std::string::npos) {
        // The name as typed is tried first, so both "box" and "box.json" can find box.json, and a
        // file called exactly "box" wins over it.
        for (const std::string& candidate : {folder + "/" + name, folder + "/" + name + EXTENSION}) {
            if (exists(candidate)) {
                path = candidate;
                return true;
            }
        }    }
    error = name + ": " + std::strerror(ENOENT);
    if (name.find('/') == std::string::npos) error += ", and no installed scene has that name (see --list-scenes)";
    return false;
}

bool listScenes(const std::string& folder, std::vector<SceneListing>& scenes, std::vector<std::string>& skipped,
                std::string& error) {
    scenes.clear();
    skipped.clear();
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        error = "cannot list the scenes in " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(directory)) {
        if (isSceneName(entry->d_name)) files.emplace_back(entry->d_name);
    }
    closedir(directory);
    // readdir promises no order; sorting here puts both `scenes` and `skipped` in byte order of
    // the file names.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        std::string description;
        std::string problem;
        if (readSceneDescription(folder + "/" + file, description, problem)) {
            scenes.push_back(SceneListing{file.substr(0, file.size() - EXTENSION.size()), description});
        } else {
            skipped.push_back(problem);
        }
    }
    return true;
}

// `text` fit for a terminal's line: the C0 controls and DEL, and the C1
// controls (U+0080 to U+009F, two bytes in UTF-8), which a terminal would
// obey, written as escapes.
std::string shownText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The mask keeps the top three bits, so a second byte of 0x80 to 0x9f matches and 0xa0, a
        // printable character's, does not.
        const bool c1 = c == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
        if (c1) {
            // The ++i consumes the second byte, so the loop does not visit it again.
            out += "\\xc2" + escapedText(std::string(1, text[++i]), Escape::NonAscii);
        } else {
            out += escapedText(std::string(1, static_cast<char>(c)), Escape::Controls);
        }
    }
    return out;
}

std::string sceneListText(const std::vector<SceneListing>& scenes) {
    size_t width = 0;
    // Widths are taken from the escaped names, since those are what is printed.
    for (const SceneListing& scene : scenes) width = std::max(width, shownText(scene.name).size());
    std::string text;
    for (const SceneListing& scene : scenes) {
        const std::string name = shownText(scene.name);
        text += name;
        // No name is longer than `width`, so the subtraction cannot wrap: with a width of 7, a
        // 3-byte name gets 6 spaces and the longest gets 2.
        if (!scene.description.empty()) text += std::string(width - name.size() + 2, ' ') + shownText(scene.description);
        text += '\n';
    }
    return text;
}
