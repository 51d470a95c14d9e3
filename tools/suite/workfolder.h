// The suite's own folder for a person's files: `Suite` in the documents folder, where the suite
// works when it is started from the desktop's menu, given a copy of each sample it lacks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The user's documents folder: XDG_DOCUMENTS_DIR from the environment, else from the user's
// user-dirs.dirs, else ~/Documents (which need not exist yet). Throws std::runtime_error when
// there is no home folder to find it in.
std::filesystem::path documentsFolder();

// Makes `folder` (and the folders above it) when it is missing, and copies into it every sample
// file under `samples` (its folders by program taken together, hidden files left out) whose name
// the folder has in no case. A file already there is never replaced, and a copy appears whole or
// not at all. Returns the names copied, in order. Throws std::runtime_error, naming the folder,
// when the folder cannot be made or a copy cannot be written; a missing `samples` copies nothing.
std::vector<std::string> prepareWorkFolder(const std::filesystem::path& folder, const std::filesystem::path& samples);
