#pragma once

#include "sim/usb/SimReader.h"

#include <array>
#include <cstdint>

// The G35 input/output module: a bus device with a settings page and two attached readers.
//   'c' page 1 answers its 8 settings bytes, pages 2 and 3 the DevIdent of its first and
//       second reader; other pages answer status kNoPageStatus.
//   'C' page 1 stores the 8 settings bytes, status 0.
class SimG35Module : public SimReader {
public:
    static constexpr uint16_t kType = 0x02FC;
    static constexpr uint8_t kSettingsPage = 1;
    static constexpr uint8_t kFirstReaderPage = 2;
    static constexpr uint8_t kSecondReaderPage = 3;
    // Activity time item 0 (byte 0 high nibble; low nibble 15), both readers in mode 1.
    static constexpr std::array<uint8_t, kConfigBlockSize> kDefaultSettings = {0x0F, 0x05, 0, 0, 0, 0, 0, 0};

    // `ident` should carry a G35 type word (kType); the attached readers may be zero (none).
    explicit SimG35Module(const DevIdent& ident, const DevIdent& firstReader = {}, const DevIdent& secondReader = {});

    const std::array<uint8_t, kConfigBlockSize>& Settings() const { return SettingsBlock; }
    void SetSettings(const std::array<uint8_t, kConfigBlockSize>& settings) { SettingsBlock = settings; }
    // `which`: 0 for the first, 1 for the second attached reader.
    const DevIdent& AttachedReader(int which) const { return Attached[which == 0 ? 0 : 1]; }
    void SetAttachedReader(int which, const DevIdent& ident) { Attached[which == 0 ? 0 : 1] = ident; }

protected:
    std::vector<uint8_t> ReadPage(uint8_t page) override;
    uint8_t WritePage(uint8_t page, const uint8_t* block) override;

private:
    std::array<uint8_t, kConfigBlockSize> SettingsBlock = kDefaultSettings;
    std::array<DevIdent, 2> Attached;
};
