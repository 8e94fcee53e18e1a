#include "frame/CommandFrame.h"

#include "device/ByteOrder.h"
#include "frame/Crc16.h"

#include <cstring>

namespace frame {

size_t Build(uint8_t letter, const uint8_t* payload, size_t length, uint8_t* out)
{
    if (length > kMaxPayload)
        return 0;
    const size_t total = length + kOverhead;
    byteorder::WriteLe16(out, static_cast<uint16_t>(total));
    out[kLetterAt] = letter;
    if (length > 0)
        std::memcpy(out + kPayloadAt, payload, length);
    byteorder::WriteLe16(out + kPayloadAt + length, Crc16(out, total - 2, kCrc16Initial));
    return total;
}

bool IsWhole(const uint8_t* bytes, size_t count)
{
    return count > kOverhead && byteorder::ReadLe16(bytes) == count && Crc16(bytes, count, kCrc16Initial) == 0;
}

}  // namespace frame
