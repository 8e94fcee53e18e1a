#include "upgrade/FirmwareUpgrader.h"

#include "hid/K17Commands.h"
#include "hid/VeHID.h"
#include "hid/VeHIDErr.h"
#include "link/ManagerCommands.h"
#include "link/OsdpManager.h"
#include "link/WUsbErr.h"
#include "clock/Clock.h"
#include "device/DevIdent.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/UpgradeProgressView.h"

#include <optional>
#include <string>

namespace {

constexpr uint8_t kReaderAccepted = 0;

constexpr int kProgressFull = 100;
// The manager and the K17 fill the first half of the bar with the blocks; the second half
// counts down their restart.
constexpr int kBlocksShare = 50;
constexpr int kRestartStep = 2;
constexpr uint32_t kRestartPauseMs = 100;
constexpr uint64_t kFileTimeTicksPerMs = kFileTimeTicksPerSecond / 1000;
// A bus reader's bar is all blocks; a short pause lets the full bar be seen.
constexpr uint32_t kReaderDonePauseMs = 100;

constexpr const char* kSoftSeparator = ", Soft: ";
constexpr const char* kHeaderStep = "header";
constexpr const char* kEntryStep = "table entry";

std::string DeviceLabel(const std::string& label, uint16_t soft) { return label + kSoftSeparator + std::to_string(soft); }

bool IsNewer(const uint8_t* image, uint16_t soft) { return FirmwareCatalogue::Version(image) > soft; }

// How a manager and a K17 upgrade close their link after any attempt, which zeroes the
// device's identity, and how it is opened again to ask a restarted device who it is.
void CloseAfterUpgrade(OsdpManager& manager) { manager.CloseManager(); }
void CloseAfterUpgrade(VeHID& reader) { reader.Close(); }
bool Reopen(OsdpManager& manager) { return manager.Link(); }
bool Reopen(VeHID& reader) { return reader.Open(); }
// Identify fails on a short record of the manager; the K17's link takes one and says so.
bool IdentityKnown(const OsdpManager&) { return true; }
bool IdentityKnown(const VeHID& reader) { return reader.IdentityComplete(); }

// What each link throws, how its refusal shows, and the letters of the three steps.
template <typename Link>
struct UpgradeLink;
template <>
struct UpgradeLink<OsdpManager> {
    using Failure = WUsbErr;
    static constexpr uint8_t kStart = Letter(ManagerCommand::UpgradeStart);
    static constexpr uint8_t kBlock = Letter(ManagerCommand::UpgradeBlock);
    static constexpr uint8_t kFinish = Letter(ManagerCommand::UpgradeFinish);
    // A status reply other than 0; a reply of another length is a failure of the link.
    static bool IsRefusal(const WUsbErr& failure) { return failure.Code == wusberr::kNoAck; }
    static std::string Text(const WUsbErr& failure) { return FormatWUsbErr(failure); }
};
template <>
struct UpgradeLink<VeHID> {
    using Failure = VeHIDErr;
    static constexpr uint8_t kStart = Letter(K17Command::UpgradeStart);
    static constexpr uint8_t kBlock = Letter(K17Command::UpgradeBlock);
    static constexpr uint8_t kFinish = Letter(K17Command::UpgradeFinish);
    // The reply was not one byte 0. The link's record does not tell a status other than 0
    // from a status reply of another length; both count as the reader's refusal.
    static bool IsRefusal(const VeHIDErr& failure) { return failure.Code == vehiderr::kNotAccepted; }
    static std::string Text(const VeHIDErr& failure) { return FormatVeHIDErr(failure); }
};

// "<step>: <catalogue text>", the record naming the step's letter where the link left it out.
template <typename Link, typename Failure>
std::string FailureReason(const std::string& step, uint8_t letter, Failure failure)
{
    if (failure.Cmd == 0)
        failure.Cmd = letter;
    return step + ": " + UpgradeLink<Link>::Text(failure);
}

std::string BlockStep(int index) { return "block " + std::to_string(index); }

}  // namespace

FirmwareUpgrader::FirmwareUpgrader(UpgradeProgressView& view, FirmwareCatalogue& catalogue, Clock& clock)
    : View(view), Catalogue(catalogue), Time(clock)
{
}

void FirmwareUpgrader::ShowDialog(const std::string& deviceLabel, const uint8_t* image)
{
    View.ShowUpgrade(deviceLabel, std::to_string(FirmwareCatalogue::Version(image)));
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
std::optional<DevIdent> FirmwareUpgrader::AwaitRestartOf(Link& link)
{
    std::optional<DevIdent> answered;
    for (int position = kBlocksShare; position <= kProgressFull; position += kRestartStep) {
        View.SetProgress(position);
        const uint64_t askedAt = Time.FileTimeUtc();
        if (!answered && Reopen(link)) {
            try {
                link.Identify();
                if (IdentityKnown(link))
                    answered = link.Ident;
            } catch (const typename UpgradeLink<Link>::Failure& failure) {
                // Still starting: asked again at the next step.
                link.TraceFailure(failure);
            }
            CloseAfterUpgrade(link);
        }
        // The question comes out of the step's pause, so that the bar keeps its pace and the
        // wait its bound. A clock set back meanwhile counts as no time taken.
        const uint64_t now = Time.FileTimeUtc();
        const uint64_t takenMs = now > askedAt ? (now - askedAt) / kFileTimeTicksPerMs : 0;
        if (takenMs < kRestartPauseMs)
            Time.Sleep(kRestartPauseMs - static_cast<uint32_t>(takenMs));
    }
    return answered;
}

void FirmwareUpgrader::FailUpgrade(const uint8_t* image, const UpgradeOutcome& outcome)
{
    Catalogue.Invalidate(image);
    View.UpgradeFailed(outcome);
}

template <typename Link>
UpgradeOutcome FirmwareUpgrader::UpgradeOverLink(Link& link, const std::string& deviceLabel)
{
    using Steps = UpgradeLink<Link>;
    const DevIdent ident = link.Ident;
    UpgradeOutcome outcome;
    outcome.From = ident.Soft;
    const uint8_t* image = Catalogue.FindImage(ident.Type);
    if (image == nullptr)
        return outcome;
    outcome.To = FirmwareCatalogue::Version(image);
    if (!IsNewer(image, ident.Soft)) {
        outcome.Result = UpgradeOutcome::Kind::UpToDate;
        return outcome;
    }
    ShowDialog(DeviceLabel(deviceLabel, ident.Soft), image);

    outcome.Result = UpgradeOutcome::Kind::Completed;
    std::string step = kHeaderStep;
    uint8_t letter = Steps::kStart;
    try {
        link.StartUpgrade(image);
        const uint16_t blocks = FirmwareCatalogue::BlockCount(image);
        letter = Steps::kBlock;
        for (uint16_t i = 0; i < blocks; ++i) {
            step = BlockStep(i);
            link.WriteBlock(i, FirmwareCatalogue::Block(image, i));
            View.SetProgress(i * kBlocksShare / blocks);
        }
        step = kEntryStep;
        letter = Steps::kFinish;
        link.FinishUpgrade(FirmwareCatalogue::DeviceTableEntry(image, ident.Nr));
    } catch (const typename Steps::Failure& failure) {
        link.TraceFailure(failure);
        const bool refused = Steps::IsRefusal(failure);
        outcome.Result = refused ? UpgradeOutcome::Kind::Refused : UpgradeOutcome::Kind::LinkFailed;
        outcome.Reason = FailureReason<Link>(step, letter, failure);
        // A device that took its entry restarts at once, and its reply may be lost with it.
        outcome.LastReplyLost = !refused && letter == Steps::kFinish;
        if (!outcome.LastReplyLost)
            FailUpgrade(image, outcome);
    }

    // The device restarts with its new firmware whatever came of the attempt.
    CloseAfterUpgrade(link);
    if (!outcome.LastReplyLost) {
        AwaitRestart();
    } else {
        const std::optional<DevIdent> after = AwaitRestartOf(link);
        const bool same = after && after->Nr == ident.Nr && after->Type == ident.Type;
        if (same)
            outcome.SoftReadBack = after->Soft;
        if (same && after->Soft == *outcome.To) {
            outcome.Result = UpgradeOutcome::Kind::Completed;
            outcome.Reason.clear();
        } else {
            outcome.Reason += !after ? "; the device did not answer again within its restart time"
                              : same ? "; the device then ran Soft " + std::to_string(after->Soft)
                                     : "; another device answered, Nr " + std::to_string(after->Nr);
            FailUpgrade(image, outcome);
        }
    }
    View.CloseView();
    return outcome;
}

UpgradeOutcome FirmwareUpgrader::UpgradeManager(OsdpManager& manager, const std::string& deviceLabel)
{
    return UpgradeOverLink(manager, deviceLabel);
}

UpgradeOutcome FirmwareUpgrader::UpgradeK17(VeHID& reader, const std::string& deviceLabel)
{
    // A short identity record leaves the version unknown (its missing words read 0): writing
    // firmware over it could put an older image on the reader.
    if (!reader.IdentityComplete()) {
        UpgradeOutcome outcome;
        outcome.Result = UpgradeOutcome::Kind::VersionUnknown;
        return outcome;
    }
    return UpgradeOverLink(reader, deviceLabel);
}

UpgradeOutcome FirmwareUpgrader::UpgradeReader(OsdpManager& manager, int index)
{
    UpgradeOutcome outcome;
    // Only the reader pass calls this, with listed indices; anything else is no reader.
    if (index < 0 || index >= OsdpManager::kMaxReaders) {
        outcome.Result = UpgradeOutcome::Kind::NotOnline;
        return outcome;
    }
    const ReaderEntry& entry = manager.Readers()[static_cast<size_t>(index)];
    outcome.From = entry.Ident.Soft;
    const uint8_t* image = Catalogue.FindImage(entry.Ident.Type);
    if (image == nullptr)
        return outcome;
    outcome.To = FirmwareCatalogue::Version(image);
    if (!IsNewer(image, entry.Ident.Soft)) {
        outcome.Result = UpgradeOutcome::Kind::UpToDate;
        return outcome;
    }
    if (!entry.Online) {
        outcome.Result = UpgradeOutcome::Kind::NotOnline;
        return outcome;
    }
    ShowDialog(KindLongName(entry.Ident), image);

    std::string step = kHeaderStep;
    try {
        uint8_t status = manager.StartReaderUpgrade(index, image);
        if (status == kReaderAccepted) {
            // The reader takes its whole device table after the firmware blocks.
            const int blocks = FirmwareCatalogue::BlockCount(image) + static_cast<int>(FirmwareCatalogue::kTableBlocks);
            for (int i = 0; i < blocks; ++i) {
                const uint16_t block = static_cast<uint16_t>(i);
                step = BlockStep(i);
                status = manager.WriteReaderBlock(index, block, FirmwareCatalogue::Block(image, block));
                if (status != kReaderAccepted)
                    break;
                View.SetProgress(i * kProgressFull / blocks);
            }
        }
        if (status == kReaderAccepted) {
            outcome.Result = UpgradeOutcome::Kind::Completed;
            View.SetProgress(kProgressFull);
            Time.Sleep(kReaderDonePauseMs);
        } else {
            // The reader's status byte is no failure of the link; its reason is the catalogue's
            // text for a status other than 0, with the status itself.
            outcome.Result = UpgradeOutcome::Kind::Refused;
            outcome.Reason = step + ": " + FormatWUsbErr(WUsbErr{wusberr::kNoAck, Letter(ReaderCommand::Upgrade)}) +
                             ", status " + std::to_string(status);
            // A refusal is the reader's verdict on the image: do not offer it again this run.
            FailUpgrade(image, outcome);
        }
    } catch (const WUsbErr& failure) {
        // A link failure says nothing about the image; the next pass may try again.
        manager.TraceFailure(failure);
        outcome.Result = UpgradeOutcome::Kind::LinkFailed;
        outcome.Reason = step + ": " + FormatWUsbErr(failure);
        View.UpgradeFailed(outcome);
    }

    View.CloseView();
    return outcome;
}

bool FirmwareUpgrader::UpgradeAllReaders(OsdpManager& manager)
{
    bool result = true;
    for (int index = 0; index < manager.ReaderCount() && index < OsdpManager::kMaxReaders; ++index)
        if (!UpgradeReader(manager, index).DealtWith())
            result = false;
    return result;
}
