#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a trace file is kept, as the command line of either program sets it.
struct TraceOptions {
    static constexpr uint64_t kBytesPerMegabyte = 1000000;
    // A trace file that would grow past its limit is put aside as FILE.1 (replacing the one
    // before) and begun anew, so that a trace left running holds at most twice the limit on
    // disk. The idle window writes about 9 MB an hour with the six readers of the bench's
    // starting scene and 32 MB an hour with 32 readers (mostly the reader list of every tick):
    // 50 MB hold an hour and a half of the fullest bus, over five hours of the starting scene.
    static constexpr uint64_t kDefaultLimitMegabytes = 50;
    static constexpr uint64_t kMinLimitMegabytes = 1;
    static constexpr uint64_t kMaxLimitMegabytes = 100000;

    uint64_t LimitBytes = kDefaultLimitMegabytes * kBytesPerMegabyte;
    // A read that brought nothing while no reply was awaited (the fetch of pushed events when
    // there are none, the drain of stale input) is left out unless this is set. A read that
    // brought nothing where a reply was awaited is always written: it is a missing reply.
    bool EmptyReads = false;
    // The card and phone numbers and PIN characters the readers report are written as they
    // came, not masked; for a trace that stays on the site.
    bool Credentials = false;
};

// The limit in bytes that `text` gives in megabytes: decimal digits only, from
// kMinLimitMegabytes to kMaxLimitMegabytes. Empty for anything else.
std::optional<uint64_t> TraceLimitOfText(const std::string& text);
// What a command line says of a limit TraceLimitOfText refuses.
std::string TraceLimitRule();
