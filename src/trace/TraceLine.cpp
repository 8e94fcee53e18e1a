#include "trace/TraceLine.h"

#include "clock/Clock.h"
#include "device/ByteOrder.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace traceline {

namespace {

constexpr uint8_t kLetterMask = 0x7F;
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';

const char* LinkName(TraceLink link) { return link == TraceLink::Manager ? "manager" : "k17"; }

// By FrameCheck, in its order.
constexpr const char* kCheckNames[] = {"ok", "empty", "bad-length", "bad-crc"};

std::string CommandField(const uint8_t* bytes, size_t count)
{
    if (count <= frame::kLetterAt)
        return "--";
    const uint8_t code = bytes[frame::kLetterAt];
    const auto letter = static_cast<char>(code & kLetterMask);
    char field[8];
    std::snprintf(field, sizeof field, "%02X:%c", code,
                  letter >= kFirstPrintable && letter <= kLastPrintable ? letter : '?');
    return field;
}

}  // namespace

FrameCheck CheckFrame(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return FrameCheck::Empty;
    // A request may carry no payload: a frame of the bare overhead counts.
    if (count < frame::kOverhead || byteorder::ReadLe16(bytes) != count)
        return FrameCheck::BadLength;
    return Crc16(bytes, count, kCrc16Initial) == 0 ? FrameCheck::Ok : FrameCheck::BadCrc;
}

std::string Time(uint64_t fileTimeUtc)
{
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(UnixMsOfFileTime(fileTimeUtc))};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{at - day};
    // Room for what the compiler cannot rule out (a five-digit year, say), so that -O2 finds no truncation.
    char field[64];
    std::snprintf(field, sizeof field, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return field;
}

std::string Hex(const uint8_t* bytes, size_t count, char separator)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && separator != '\0')
            text += separator;
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string Frame(uint64_t fileTimeUtc, TraceLink link, bool toDevice, const uint8_t* bytes, size_t count)
{
    return Frame(fileTimeUtc, link, toDevice, bytes, count, {});
}

std::string Frame(uint64_t fileTimeUtc, TraceLink link, bool toDevice, const uint8_t* bytes, size_t count,
                  const std::vector<bool>& masked)
{
    // The command byte of a transfer that goes on with a frame begun before may be a credential.
    const bool commandMasked = masked.size() == count && count > frame::kLetterAt && masked[frame::kLetterAt];
    std::string line = Time(fileTimeUtc) + ' ' + LinkName(link) + (toDevice ? " out " : " in ") +
                       (commandMasked ? std::string(kMaskedByte) : CommandField(bytes, count)) + ' ' +
                       kCheckNames[static_cast<size_t>(CheckFrame(bytes, count))] + ' ' + std::to_string(count);
    if (masked.size() != count || std::find(masked.begin(), masked.end(), true) == masked.end()) {
        if (count > 0)
            line += ' ' + Hex(bytes, count);
        return line;
    }
    for (size_t i = 0; i < count; ++i) {
        line += ' ';
        line += masked[i] ? std::string(kMaskedByte) : Hex(bytes + i, 1);
    }
    return line;
}

std::string Device(uint64_t fileTimeUtc, TraceLink link, const std::string& text)
{
    return Time(fileTimeUtc) + ' ' + LinkName(link) + " device " + text;
}

std::string Note(uint64_t fileTimeUtc, TraceLink link, const std::string& text)
{
    std::string line = Time(fileTimeUtc) + ' ' + LinkName(link) + " note ";
    for (const char c : text)
        line += static_cast<unsigned char>(c) < static_cast<unsigned char>(kFirstPrintable) || c == '\x7F' ? ' ' : c;
    return line;
}

}  // namespace traceline
