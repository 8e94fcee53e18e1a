#include "hid/VeHIDErr.h"

namespace {

const char* VeHIDErrText(int32_t code)
{
    switch (code) {
    case vehiderr::kTooLong:
        return "Za długi rozkaz.";
    case vehiderr::kSystemRefused:
        return "System odmówił raportu HID.";
    case vehiderr::kClosed:
        return "Nie otwarte urządzenie.";
    case vehiderr::kBadReply:
        return "Nieprawidłowa odpowiedź.";
    case vehiderr::kStatusLength:
        return "Odpowiedź statusu nie ma jednego bajtu.";
    case vehiderr::kNotAccepted:
        return "Brak ACK.";
    default:
        return "Brak opisu błędu.";
    }
}

}  // namespace

std::string FormatVeHIDErr(const VeHIDErr& error)
{
    std::string text = VeHIDErrText(error.Code);
    if (error.Cmd != 0) {
        text += ", rozk: ";
        text += static_cast<char>(error.Cmd);
    }
    return text;
}
