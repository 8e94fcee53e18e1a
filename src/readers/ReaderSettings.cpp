#include "readers/ReaderSettings.h"

#include "device/ByteOrder.h"

namespace {

constexpr uint8_t kPinWholeBit = 0x02;
constexpr uint8_t kStarClearsBit = 0x04;
constexpr uint8_t kReadVuReBit = 0x20;

constexpr int kTimeShift = 4;
constexpr uint8_t kTimeLowBits = 0x0F;
constexpr int kTimeItems = 16;
constexpr int kReader2Shift = 2;
constexpr uint8_t kModeMask = 0x03;
constexpr int kModeItems = 3;

int ModeItem(unsigned mode) { return static_cast<int>(mode == 0 ? 1 : mode) - 1; }

int Item(int item, int items) { return item >= 0 && item < items ? item : 0; }

}  // namespace

std::array<uint8_t, 2> BusSpeedPayload(uint32_t baud)
{
    std::array<uint8_t, 2> payload{};
    byteorder::WriteLe16(payload.data(), static_cast<uint16_t>(baud / kBaudPerSpeedUnit));
    return payload;
}

ReaderCfg MakeReaderCfg(const ReaderOptions& options)
{
    ReaderCfg cfg{};
    cfg[0] = static_cast<uint8_t>((options.PinWhole ? kPinWholeBit : 0) | (options.StarClears ? kStarClearsBit : 0));
    cfg[1] = options.ReadVuRe ? kReadVuReBit : 0;
    return cfg;
}

ReaderOptions ReaderOptionsOf(const ReaderEntry& entry)
{
    return {(entry.Option0 & kPinWholeBit) != 0, (entry.Option0 & kStarClearsBit) != 0,
            (entry.Option1 & kReadVuReBit) != 0};
}

G35Settings ReadG35Settings(const G35Cfg& page)
{
    return {page[0] >> kTimeShift, ModeItem(page[1] & kModeMask), ModeItem((page[1] >> kReader2Shift) & kModeMask)};
}

G35Cfg MakeG35Cfg(const G35Settings& settings)
{
    G35Cfg cfg{};
    cfg[0] = static_cast<uint8_t>((Item(settings.TimeItem, kTimeItems) << kTimeShift) | kTimeLowBits);
    cfg[1] = static_cast<uint8_t>((Item(settings.Reader1ModeItem, kModeItems) + 1) |
                                  ((Item(settings.Reader2ModeItem, kModeItems) + 1) << kReader2Shift));
    return cfg;
}
