#pragma once

#include <cstddef>
#include <string>

// A file held for writing under an exclusive lock, as a trace file is: while one program
// writes it, another that asks for it is refused, and its content is left alone. On POSIX
// systems the lock is flock(2)'s, which belongs to the open file description, so that even a
// second opening within one process is refused; on Windows it is a share mode that lets
// others read the file, and rename it, but not write it.
class LockedFile {
public:
    // Opens `path` for writing, creating it readable and writable by its owner only (0600),
    // takes the lock, and only then empties it: a file another program writes is never
    // truncated. A path that is no plain file (a device such as /dev/full, a pipe) is written
    // as it is. Throws TraceFileError: held by another program, or the system's reason.
    explicit LockedFile(const std::string& path);
    ~LockedFile();
    LockedFile(LockedFile&& other) noexcept;
    // Closes this file, releasing its lock, after `other`'s is held.
    LockedFile& operator=(LockedFile&& other) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Writes all of `bytes`; false when the system refused, its reason in `reason`.
    bool Write(const char* bytes, size_t count, std::string& reason);
    // Whether the file is a plain file on disk, one that can be renamed and begun anew.
    bool IsPlainFile() const { return PlainFile; }

    // Renames `from` to `to`, replacing `to`, also while `from` is held open; false when the
    // system refused, its reason in `reason`.
    static bool Rename(const std::string& from, const std::string& to, std::string& reason);

private:
    void Close() noexcept;

#ifdef _WIN32
    void* Handle = nullptr;
#else
    int Descriptor = -1;
#endif
    bool PlainFile = false;
};
