// Owner-only file helpers shared by every subsystem that writes into the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/types.h"

namespace quillmar {

// Writes `bytes` to a temporary owner-only file beside `path`, then renames it over `path`.
// On failure nothing is left behind and `path` keeps its old content.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same write, telling why it failed: an empty error code means the file was replaced.
std::error_code tryWriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` to the owner-only file at `path` (made when missing, a link there refused) whole
// or not at all: what a full disk cut short is taken back. An empty error code means appended.
std::error_code appendWhole(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);
std::optional<Bytes> readWholeFileBytes(const std::filesystem::path& path);
// The same for the program's own files: a symbolic link planted in their place is not followed.
std::optional<std::string> readOwnFile(const std::filesystem::path& path);

// Whether the program's own regular file at `path` holds exactly `bytes`, read in pieces.
bool ownFileHolds(const std::filesystem::path& path, std::string_view bytes);

// A bare name inside a folder: not empty, no "/" or NUL, and neither "." nor "..".
bool isPlainFileName(std::string_view name);

// Deletes the temporary files writeFileAtomically leaves in `folder` when the process dies before
// the rename: "." + a name this program writes + "." + six characters.
void removeStaleTemporaries(const std::filesystem::path& folder);

// A fresh name for a stored image: a new random UUID in lower case, then ".png".
std::string newImageName();

}  // namespace quillmar
