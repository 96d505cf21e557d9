/*
 * Turns a requested name into the path of a regular file directly inside one folder. The
 * constructor resolves the folder first, because resolve compares it with the parent of a
 * canonical path.
 */
#include "StrokeData.h"

namespace vesko::service {

namespace fs = std::filesystem;

StrokeData::StrokeData(fs::path root) {
    std::error_code ec;
    root_ = fs::weakly_canonical(root, ec);
    if (ec) root_ = std::move(root);
}

bool StrokeData::isAcceptableName(std::string_view name) {
    constexpr std::string_view ext = ".json";
    // The size test comes first so the subtraction can't wrap; it also refuses a bare ".json".
    if (name.size() <= ext.size() || name.substr(name.size() - ext.size()) != ext) return false;
    if (name.front() == '.') return false; // hidden files, "." and ".."
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

std::optional<fs::path> StrokeData::resolve(std::string_view name) const {
    if (!isAcceptableName(name)) return std::nullopt;
    std::error_code ec;
    fs::path file = fs::canonical(root_ / fs::path(std::string(name)), ec);
    if (ec) return std::nullopt;
    // A symbolic link inside the folder must not lead out of it.
    if (file.parent_path() != root_) return std::nullopt;
    // A directory named "x.json" gets this far and is refused here.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

} // namespace vesko::service
