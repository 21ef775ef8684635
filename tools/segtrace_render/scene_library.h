// The installed scenes: the folder they live in, a scene found by name, and the list of them.
#pragma once

#include <string>
#include <vector>

// share/segtrace/scenes beside the folder of the running program (bin/ when
// installed; the build links its own share/ to the source tree's scenes/).
std::string installedSceneFolder();

// The file that `--scene NAME` means: NAME itself when it exists; otherwise,
// for a NAME without '/', NAME or NAME.json in `folder`.  When none exists
// returns false and sets `error` to one line saying what was looked for.
bool findScene(const std::string& name, const std::string& folder, std::string& path, std::string& error);

struct SceneListing {
    std::string name;          // the file's name without ".json"
    std::string description;   // the file's "description", or why it cannot be read
};

// Every *.json file in `folder`, by name, with its description; a file that
// cannot be read is left out, and `skipped` holds one line on each saying
// why.  False, with `error`, when the folder cannot be read.
bool listScenes(const std::string& folder, std::vector<SceneListing>& scenes, std::vector<std::string>& skipped,
                std::string& error);

// The listing as the user reads it: one scene a line, names in a column,
// control characters in names and descriptions written as escapes.
std::string sceneListText(const std::vector<SceneListing>& scenes);
