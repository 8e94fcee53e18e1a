#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Files the tool writes and reads at a path the command line gives, in forms that the path
// cannot turn into something else.

// Writes `text` to `path` as a new file. Without `replace` a file, directory or link already at
// `path` is left alone and the write refused; with it, an existing file is replaced whole by a
// new one (`path`.new) renamed over it, so that nobody sees it half written and a link at its
// place is replaced, never followed; a file or link left at `path`.new by a run that stopped
// before its rename is removed first. Returns the reason of a failure, or nothing.
std::optional<std::string> WriteNewFile(const std::string& path, const std::string& text, bool replace);

// Reads a regular file of at most `limit` bytes. Returns nothing when it cannot be read, is no
// regular file or is longer.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit);
