#include "session/K17Session.h"

#include "hid/VeHIDErr.h"
#include "hid/VeK17.h"
#include "upgrade/FirmwareUpgrader.h"

K17Session::K17Session(VeK17& reader, HidPlatform& hid, TraceSet& trace) : Reader(reader), Hid(hid), Trace(trace) {}

SessionStep K17Session::Connect()
{
    if (Reader.IsOpen())
        return Identify(SessionStep::Kind::StillThere);
    if (!Reader.Open()) {
        // No reader, or none usable: the next second reader starts a new episode.
        OneK17MsgArmed = true;
        return {Reader.LastOpenResult() == VeHID::OpenResult::Held ? SessionStep::Kind::Held
                                                                    : SessionStep::Kind::Absent};
    }
    // Reader holds the first matching reader, so the probe can open only a second one. It
    // lives for this step and is closed when the step ends, on every path.
    VeK17 probe(Reader.Vendor(), Reader.Product(), Trace, Hid);
    if (probe.Open()) {
        probe.Close();
        Reader.Close();
        return SessionStep::SecondAttached(OneK17MsgArmed);
    }
    OneK17MsgArmed = true;
    return Identify(SessionStep::Kind::Connected);
}

SessionStep K17Session::Identify(SessionStep::Kind linked)
{
    try {
        Reader.Identify();
    } catch (const VeHIDErr& failure) {
        return Lose(failure);
    }
    return {linked};
}

SessionStep K17Session::Lose(const VeHIDErr& failure)
{
    Reader.TraceFailure(failure);
    Reader.Close();
    return SessionStep::LinkLost(FormatVeHIDErr(failure));
}

UpgradeOutcome K17Session::OfferUpgrade(FirmwareUpgrader* upgrader)
{
    return upgrader != nullptr ? upgrader->UpgradeK17(Reader, kDeviceLabel) : UpgradeOutcome{};
}
