#include "SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
constexpr int kCreateMode = S_IREAD | S_IWRITE;
#else
// O_EXCL with O_CREAT refuses any name that exists, a link included, dangling or not.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
// Read for everyone, as a document is; the umask may take more away.
constexpr int kCreateMode = 0644;
#endif

std::string Reason() { return std::strerror(errno); }

std::optional<std::string> CreateWith(const std::string& path, const std::string& text)
{
    const int file = ::open(path.c_str(), kCreateFlags, kCreateMode);
    if (file < 0)
        return path + ": " + Reason();
    size_t written = 0;
    while (written < text.size()) {
        const auto part = ::write(file, text.data() + written, static_cast<unsigned>(text.size() - written));
        if (part <= 0) {
            const std::string reason = Reason();
            ::close(file);
            std::remove(path.c_str());
            return path + ": " + reason;
        }
        written += static_cast<size_t>(part);
    }
    if (::close(file) != 0) {
        const std::string reason = Reason();
        std::remove(path.c_str());
        return path + ": " + reason;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteNewFile(const std::string& path, const std::string& text, bool replace)
{
    if (!replace) {
        if (std::error_code ignored; std::filesystem::symlink_status(path, ignored).type() !=
                                     std::filesystem::file_type::not_found)
            return path + " exists; it is left as it is";
        return CreateWith(path, text);
    }
    std::error_code fault;
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, fault).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::symlink)
        return path + " is no file";
    const std::string next = path + ".new";
    // A file or link at the new file's name is what a run stopped before its rename left: it is
    // removed (a link as a link), so that it does not refuse every replace after it. Anything
    // else there is left, and refuses this one.
    if (const std::filesystem::file_type left = std::filesystem::symlink_status(next, fault).type();
        left == std::filesystem::file_type::regular || left == std::filesystem::file_type::symlink)
        std::filesystem::remove(next, fault);
    if (const std::optional<std::string> failure = CreateWith(next, text))
        return failure;
    std::filesystem::rename(next, path, fault);
    if (fault) {
        std::filesystem::remove(next, fault);
        return path + ": " + fault.message();
    }
    return std::nullopt;
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit)
{
    std::error_code fault;
    if (!std::filesystem::is_regular_file(path, fault) || std::filesystem::file_size(path, fault) > limit || fault)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in.eof() && in.fail())
        return std::nullopt;
    return text.size() <= limit ? std::optional<std::string>(text) : std::nullopt;
}
