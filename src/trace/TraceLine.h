#pragma once

#include "diag/TraceSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The lines of a traffic trace, one per transfer or remark, fields parted by one space:
//   TIME LINK DIR CMD CHECK COUNT BYTES…     a transfer
//   TIME LINK note TEXT                      a remark of the link (the reason of a failure, or
//                                            "action …", what the operator did)
//   TIME LINK device TEXT                    the devices' side: a device listed or gone, its
//                                            descriptors, attributes, identity (DeviceTrace)
// TIME   UTC with milliseconds: 2024-01-01T00:00:00.250Z
// LINK   manager (the bulk link) or k17 (the HID link)
// DIR    out: to the device; in: from it
// CMD    byte 2 of the frame in hexadecimal, a colon and its letter without bit 7 ("4D:M" for a
//        request, "CD:M" for its reply, "65:e" for an event); "--" when the transfer is shorter;
//        "**" when that byte is a credential kept out of the trace
// CHECK  ok, the length field equals COUNT and the CRC holds; bad-length; bad-crc; empty, a
//        read that brought nothing
// COUNT  the bytes of the transfer, in decimal, then the bytes themselves in hexadecimal pairs;
//        a byte kept out of the trace (a credential, CredentialMask) is written "**"
namespace traceline {

// The CHECK field's words come in this order.
enum class FrameCheck { Ok, Empty, BadLength, BadCrc };

// What a transfer of `count` bytes is as a frame.
FrameCheck CheckFrame(const uint8_t* bytes, size_t count);

// The time field.
std::string Time(uint64_t fileTimeUtc);
// Upper-case hexadecimal pairs, `separator` between them (none for '\0').
std::string Hex(const uint8_t* bytes, size_t count, char separator = ' ');

// What a byte kept out of the trace is written as, in place of its hexadecimal pair.
inline constexpr const char* kMaskedByte = "**";

// The line of one transfer, without its line end. `bytes` holds at least `count` bytes.
std::string Frame(uint64_t fileTimeUtc, TraceLink link, bool toDevice, const uint8_t* bytes, size_t count);
// The same with the bytes marked in `masked` (as many as `count`, or none) written as
// kMaskedByte. CHECK is still that of the bytes as they are.
std::string Frame(uint64_t fileTimeUtc, TraceLink link, bool toDevice, const uint8_t* bytes, size_t count,
                  const std::vector<bool>& masked);
// The line of a fact of the devices' side (DeviceTrace): "TIME LINK device TEXT".
std::string Device(uint64_t fileTimeUtc, TraceLink link, const std::string& text);
// The line of one remark; control characters in `text` become spaces, so that it stays one line.
std::string Note(uint64_t fileTimeUtc, TraceLink link, const std::string& text);

}  // namespace traceline
