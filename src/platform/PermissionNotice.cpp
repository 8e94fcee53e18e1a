#include "platform/PermissionNotice.h"

#include <algorithm>
#include <utility>

PermissionNotice::PermissionNotice(std::string program, std::string deviceName, UdevRules rules, Clock& clock,
                                   std::ostream& out, Tell tell)
    : Program(std::move(program)),
      DeviceName(std::move(deviceName)),
      Rules(std::move(rules)),
      Time(clock),
      Out(out),
      TellWindow(std::move(tell))
{
}

void PermissionNotice::Present(const std::vector<std::string>& paths)
{
    const auto gone = [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) == paths.end();
    };
    std::erase_if(Told, gone);
    std::erase_if(AppearedAt, [&](const auto& appeared) { return gone(appeared.first); });
    const std::optional<uint64_t> now = Listed ? std::optional<uint64_t>(NowMs()) : std::nullopt;
    for (const std::string& path : paths)
        AppearedAt.try_emplace(path, now);
    Listed = true;
}

void PermissionNotice::Refused(const std::string& path)
{
    if (InGrace(path))
        return;
    const bool firstOfDevice = Told.empty();
    if (!Told.insert(path).second)
        return;
    Out << Program << ": " << DeviceName << " at " << path
        << " cannot be opened: permission denied; install the udev rules " << Rules.File
        << " and plug the device in again" << std::endl;
    if (firstOfDevice && TellWindow)
        TellWindow(WindowText());
}

void PermissionNotice::Opened(const std::string& path) { Told.erase(path); }

uint64_t PermissionNotice::NowMs() const { return UnixMsOfFileTime(Time.FileTimeUtc()); }

bool PermissionNotice::InGrace(const std::string& path) const
{
    const auto appeared = AppearedAt.find(path);
    return appeared != AppearedAt.end() && appeared->second && NowMs() - *appeared->second < kAppearanceGraceMs;
}

std::string PermissionNotice::WindowText() const
{
    return "Urządzenie " + DeviceName
        + " jest podłączone, ale system nie pozwala programowi go otworzyć (brak uprawnień).\n\n"
          "Dostęp dają reguły udev z pliku " + Rules.File + " użytkownikowi zalogowanemu przy tym komputerze. "
          "Zainstaluj je poleceniem:\n\n" + Rules.InstallCommand + "\n\ni podłącz urządzenie ponownie.";
}
