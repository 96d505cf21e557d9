// The stroke files of the hanzi-writer-data package, served under the CDN path. Only a
// plain file name inside the package folder is ever opened.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesko::service {

class StrokeData {
public:
    explicit StrokeData(std::filesystem::path root);

    // Whether a (URL-decoded) name may be looked up at all: one path component ending in
    // ".json", not hidden, without separators or NUL.
    static bool isAcceptableName(std::string_view name);

    // The file for a name: empty when the name is not acceptable, the file does not exist
    // or it resolves to somewhere outside the package folder.
    std::optional<std::filesystem::path> resolve(std::string_view name) const;

private:
    std::filesystem::path root_;
};

} // namespace vesko::service
