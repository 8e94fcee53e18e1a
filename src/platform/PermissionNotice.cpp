#include "platform/PermissionNotice.h"

#include <algorithm>
#include <utility>

PermissionNotice::PermissionNotice(std::string deviceName, UdevRules rules, std::ostream& out, Tell tell)
    : DeviceName(std::move(deviceName)), Rules(std::move(rules)), Out(out), TellWindow(std::move(tell))
{
}

void PermissionNotice::Present(const std::vector<std::string>& paths)
{
    std::erase_if(Told, [&](const std::string& told) {
        return std::find(paths.begin(), paths.end(), told) == paths.end();
    });
}

void PermissionNotice::Refused(const std::string& path)
{
    const bool firstOfDevice = Told.empty();
    if (!Told.insert(path).second)
        return;
    Out << "ravuve-config: " << DeviceName << " at " << path
        << " cannot be opened: permission denied; install the udev rules " << Rules.File
        << " and plug the device in again" << std::endl;
    if (firstOfDevice && TellWindow)
        TellWindow(WindowText());
}

void PermissionNotice::Opened(const std::string& path) { Told.erase(path); }

std::string PermissionNotice::WindowText() const
{
    return "Urządzenie " + DeviceName
        + " jest podłączone, ale system nie pozwala programowi go otworzyć (brak uprawnień).\n\n"
          "Dostęp dają reguły udev z pliku " + Rules.File + " użytkownikowi zalogowanemu przy tym komputerze. "
          "Zainstaluj je poleceniem:\n\n" + Rules.InstallCommand + "\n\ni podłącz urządzenie ponownie.";
}
