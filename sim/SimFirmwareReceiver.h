#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The device side of a firmware upgrade, shared by the simulated manager, K17 and bus readers.
// Two sequences exist:
//   manager and K17: Start(16-byte header) ('Z'), Block(i, 520 bytes) for i = 0..C-1 ('Y'),
//                    Finish(8-byte device-table entry) ('y');
//   bus reader:      Start(16-byte header), then Block(i, 520 bytes) for i = 0..C+3 ('u'), the
//                    last four being the device table; the upgrade completes with block C+3.
// Each call returns the status byte the device answers: 0 accepted, non-zero refused. The
// receiver checks the header against the device's type, the block order and count, and, when
// an expected image is set, every byte and the device-table entry against that image.
class SimFirmwareReceiver {
public:
    enum class Sequence { ManagerOrK17, BusReader };
    static constexpr uint8_t kAccepted = 0;
    static constexpr uint8_t kRefused = 1;

    explicit SimFirmwareReceiver(Sequence sequence) : Kind(sequence) {}

    // The image the device expects to receive; without one only the structure is checked.
    void SetExpectedImage(std::vector<uint8_t> image) { Expected = std::move(image); }
    // The next upgrade refuses block `index` (status kRefused) and is abandoned.
    void RefuseBlock(int index) { RefusedBlock = index; }
    // A block sent again whose reply was lost on its way is accepted once more, as long as it
    // is the block just taken, byte for byte. A device set to refuse repeats refuses it and
    // abandons the upgrade.
    void SetRefuseRepeats(bool refuse) { RefuseRepeats = refuse; }

    // `deviceType` and `deviceNr` are the receiving device's identity words.
    uint8_t Start(const uint8_t* header, size_t length, uint16_t deviceType);
    uint8_t Block(const uint8_t* payload, size_t length);          // payload: index LE16 + 520 bytes
    uint8_t Finish(const uint8_t* entry, size_t length, uint16_t deviceNr);

    // Set once an upgrade has completed and was checked; the version the device now runs.
    // Taking it clears it.
    std::optional<uint8_t> TakeInstalledVersion();

    bool InProgress() const { return Active; }
    int BlocksReceived() const { return NextBlock; }
    // The block data of the current or last upgrade, in order.
    const std::vector<uint8_t>& ReceivedBlocks() const { return Received; }

private:
    // Whether block `index` with `data` is the block taken last, again.
    bool IsRepeatOfLastBlock(int index, const uint8_t* data) const;

    Sequence Kind;
    std::vector<uint8_t> Expected;
    std::optional<int> RefusedBlock;
    bool RefuseRepeats = false;
    bool Active = false;
    uint8_t Header[16] = {};
    uint16_t BlockCount = 0;
    int NextBlock = 0;
    std::vector<uint8_t> Received;
    std::optional<uint8_t> Installed;
};
