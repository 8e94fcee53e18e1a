#include "trace/LockedFile.h"

#include "trace/TraceFileError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr const char* kHeldText = "another program is writing it";

}  // namespace

#ifdef _WIN32

namespace {

// The system's text for a Windows error code, without its closing line break.
std::string SystemText(DWORD code)
{
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.'))
        --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(code);
}

}  // namespace

LockedFile::LockedFile(const std::string& path)
{
    // Opening without sharing the right to write is the lock: a second opening for writing
    // fails with a sharing violation, and OPEN_ALWAYS leaves the content as it was.
    Handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) {
        Handle = nullptr;
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            throw TraceFileError(TraceFileError::Kind::HeldByAnother, path, kHeldText);
        throw TraceFileError(TraceFileError::Kind::System, path, SystemText(code));
    }
    PlainFile = GetFileType(Handle) == FILE_TYPE_DISK;
    if (PlainFile && !SetEndOfFile(Handle)) {
        const DWORD code = GetLastError();
        Close();
        throw TraceFileError(TraceFileError::Kind::System, path, SystemText(code));
    }
}

void LockedFile::Close() noexcept
{
    if (Handle != nullptr)
        CloseHandle(Handle);
    Handle = nullptr;
}

LockedFile::LockedFile(LockedFile&& other) noexcept : Handle(other.Handle), PlainFile(other.PlainFile)
{
    other.Handle = nullptr;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        Handle = other.Handle;
        PlainFile = other.PlainFile;
        other.Handle = nullptr;
    }
    return *this;
}

bool LockedFile::Write(const char* bytes, size_t count, std::string& reason)
{
    while (count > 0) {
        DWORD written = 0;
        const DWORD chunk = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
        if (!WriteFile(Handle, bytes, chunk, &written, nullptr) || written == 0) {
            reason = SystemText(GetLastError());
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

bool LockedFile::Rename(const std::string& from, const std::string& to, std::string& reason)
{
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    reason = SystemText(GetLastError());
    return false;
}

#else

LockedFile::LockedFile(const std::string& path)
{
    // No O_TRUNC: the file is emptied only once its lock is held.
    Descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (Descriptor < 0)
        throw TraceFileError(TraceFileError::Kind::System, path, std::strerror(errno));
    const auto refuse = [&](TraceFileError::Kind kind, const char* reason) {
        Close();
        throw TraceFileError(kind, path, reason);
    };
    if (::flock(Descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            refuse(TraceFileError::Kind::HeldByAnother, kHeldText);
        refuse(TraceFileError::Kind::System, std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(Descriptor, &status) != 0)
        refuse(TraceFileError::Kind::System, std::strerror(errno));
    PlainFile = S_ISREG(status.st_mode);
    // An earlier file is the owner's only from now on, as a new one is created: even masked, a
    // trace describes the installation.
    constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
    if (PlainFile && (status.st_mode & 0777) != kOwnerOnly && ::fchmod(Descriptor, kOwnerOnly) != 0)
        refuse(TraceFileError::Kind::System, std::strerror(errno));
    if (PlainFile && ::ftruncate(Descriptor, 0) != 0)
        refuse(TraceFileError::Kind::System, std::strerror(errno));
}

void LockedFile::Close() noexcept
{
    // Closing the last descriptor of the open file description releases its lock.
    if (Descriptor >= 0)
        ::close(Descriptor);
    Descriptor = -1;
}

LockedFile::LockedFile(LockedFile&& other) noexcept : Descriptor(other.Descriptor), PlainFile(other.PlainFile)
{
    other.Descriptor = -1;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        Descriptor = other.Descriptor;
        PlainFile = other.PlainFile;
        other.Descriptor = -1;
    }
    return *this;
}

bool LockedFile::Write(const char* bytes, size_t count, std::string& reason)
{
    while (count > 0) {
        const ssize_t written = ::write(Descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool LockedFile::Rename(const std::string& from, const std::string& to, std::string& reason)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    reason = std::strerror(errno);
    return false;
}

#endif

LockedFile::~LockedFile() { Close(); }
