#include "upgrade/FirmwareUpgrader.h"

#include "diag/MsgDlgs.h"
#include "hid/VeHID.h"
#include "hid/VeHIDErr.h"
#include "link/OsdpManager.h"
#include "link/WUsbErr.h"
#include "clock/Clock.h"
#include "device/DevIdent.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/UpgradeProgressView.h"

#include <string>

namespace {

constexpr uint8_t kReaderAccepted = 0;

constexpr int kProgressFull = 100;
// The manager and the K17 fill the first half of the bar with the blocks; the second half
// counts down their restart.
constexpr int kBlocksShare = 50;
constexpr int kRestartStep = 2;
constexpr uint32_t kRestartPauseMs = 100;
// A bus reader's bar is all blocks; a short pause lets the full bar be seen.
constexpr uint32_t kReaderDonePauseMs = 100;
constexpr int kShiftUpPixels = 110;

constexpr const char* kUpgradeFailed = "Błąd podczas wykonywania upgrade.";
constexpr const char* kSoftSeparator = ", Soft: ";

std::string DeviceLabel(const std::string& label, uint16_t soft) { return label + kSoftSeparator + std::to_string(soft); }

bool IsNewer(const uint8_t* image, uint16_t soft) { return FirmwareCatalogue::Version(image) > soft; }

// How a manager and a K17 upgrade close their link after any attempt, which zeroes the
// device's identity, and what their link throws.
void CloseAfterUpgrade(OsdpManager& manager) { manager.CloseManager(); }
void CloseAfterUpgrade(VeHID& reader) { reader.Close(); }

template <typename Link>
struct LinkFailure;
template <>
struct LinkFailure<OsdpManager> {
    using Type = WUsbErr;
};
template <>
struct LinkFailure<VeHID> {
    using Type = VeHIDErr;
};

}  // namespace

FirmwareUpgrader::FirmwareUpgrader(UpgradeProgressView& view, FirmwareCatalogue& catalogue, Clock& clock)
    : View(view), Catalogue(catalogue), Time(clock)
{
}

void FirmwareUpgrader::ShowDialog(const std::string& deviceLabel, const uint8_t* image)
{
    View.ShowUpgrade(deviceLabel, std::to_string(FirmwareCatalogue::Version(image)));
    ShiftUpOnce();
    View.Repaint();
}

void FirmwareUpgrader::AwaitRestart()
{
    for (int position = kBlocksShare; position <= kProgressFull; position += kRestartStep) {
        View.SetProgress(position);
        Time.Sleep(kRestartPauseMs);
    }
}

template <typename Link>
bool FirmwareUpgrader::UpgradeOverLink(Link& link, const std::string& deviceLabel)
{
    const DevIdent ident = link.Ident;
    const uint8_t* image = Catalogue.FindImage(ident.Type);
    if (image == nullptr || !IsNewer(image, ident.Soft))
        return false;
    ShowDialog(DeviceLabel(deviceLabel, ident.Soft), image);

    bool result = false;
    try {
        link.StartUpgrade(image);
        const uint16_t blocks = FirmwareCatalogue::BlockCount(image);
        for (uint16_t i = 0; i < blocks; ++i) {
            link.WriteBlock(i, FirmwareCatalogue::Block(image, i));
            View.SetProgress(i * kBlocksShare / blocks);
        }
        link.FinishUpgrade(FirmwareCatalogue::DeviceTableEntry(image, ident.Nr));
        result = true;
    } catch (const typename LinkFailure<Link>::Type& failure) {
        link.TraceFailure(failure);
        Catalogue.Invalidate(image);
        ErrorBox(kUpgradeFailed);
    }

    // The device restarts with its new firmware whatever came of the attempt.
    CloseAfterUpgrade(link);
    AwaitRestart();
    View.CloseView();
    return result;
}

bool FirmwareUpgrader::UpgradeManager(OsdpManager& manager, const std::string& deviceLabel)
{
    return UpgradeOverLink(manager, deviceLabel);
}

bool FirmwareUpgrader::UpgradeK17(VeHID& reader, const std::string& deviceLabel)
{
    // A short identity record leaves the version unknown (its missing words read 0): writing
    // firmware over it could put an older image on the reader.
    if (!reader.IdentityComplete())
        return false;
    return UpgradeOverLink(reader, deviceLabel);
}

bool FirmwareUpgrader::UpgradeReader(OsdpManager& manager, int index)
{
    // Only the reader pass calls this, with listed indices; anything else is no reader.
    if (index < 0 || index >= OsdpManager::kMaxReaders)
        return false;
    const ReaderEntry& entry = manager.Readers[static_cast<size_t>(index)];
    const uint8_t* image = Catalogue.FindImage(entry.Ident.Type);
    if (image == nullptr || !IsNewer(image, entry.Ident.Soft))
        return true;
    if (!entry.Online)
        return false;
    ShowDialog(KindLongName(entry.Ident), image);

    bool result = false;
    try {
        bool accepted = manager.StartReaderUpgrade(index, image) == kReaderAccepted;
        if (accepted) {
            // The reader takes its whole device table after the firmware blocks.
            const int blocks = FirmwareCatalogue::BlockCount(image) + static_cast<int>(FirmwareCatalogue::kTableBlocks);
            for (int i = 0; i < blocks; ++i) {
                const uint16_t block = static_cast<uint16_t>(i);
                if (manager.WriteReaderBlock(index, block, FirmwareCatalogue::Block(image, block)) != kReaderAccepted) {
                    accepted = false;
                    break;
                }
                View.SetProgress(i * kProgressFull / blocks);
            }
        }
        if (accepted) {
            View.SetProgress(kProgressFull);
            Time.Sleep(kReaderDonePauseMs);
        } else {
            // A refusal is the reader's verdict on the image: do not offer it again this run.
            Catalogue.Invalidate(image);
            ErrorBox(kUpgradeFailed);
        }
        result = true;
    } catch (const WUsbErr& failure) {
        // A link failure says nothing about the image; the next pass may try again.
        manager.TraceFailure(failure);
        ErrorBox(kUpgradeFailed);
        result = false;
    }

    View.CloseView();
    return result;
}

bool FirmwareUpgrader::UpgradeAllReaders(OsdpManager& manager)
{
    bool result = true;
    for (int index = 0; index < manager.ReaderCount && index < OsdpManager::kMaxReaders; ++index)
        if (!UpgradeReader(manager, index))
            result = false;
    return result;
}

void FirmwareUpgrader::ShiftUpOnce()
{
    if (UpgradeBoxShifted)
        return;
    View.ShiftUp(kShiftUpPixels);
    UpgradeBoxShifted = true;
}
