#include "link/WUsbErr.h"

namespace {
constexpr const char* Catalogue[] = {
    "Błąd zapisu Pipe Timeout.",
    "Nie otwarte (funkcją Link) urządzenie.",
    "Błąd rozmiaru danych.",
    "Brak odpowiedzi.",
    "Brak ACK.",
    "Nieprawidłowa odpowiedź na stary rozkaz M",
    "Nieprawidłowa odpowiedź.",
    "Błąd podpisu przy logowaniu.",
    "Brak odpowiedzi na rozkaz przesłany rozkazem T",
    "Brak ACK na rozkaz przesłany rozkazem T",
    "Nieprawidłowa odpowiedź na rozkaz przesłany rozkazem T",
    "Błąd parametrów rozkazu (wewnętrzny błąd w programie)",
    "Nieznany typ urządzenia",
    "Brak opisu błędu.",
};
constexpr int32_t kCatalogueSize = static_cast<int32_t>(sizeof Catalogue / sizeof Catalogue[0]);
}  // namespace

const char* WUsbErrText(int32_t code)
{
    return (code >= 0 && code < kCatalogueSize) ? Catalogue[code] : Catalogue[wusberr::kNoText];
}

std::string FormatWUsbErr(const WUsbErr& error)
{
    std::string text = WUsbErrText(error.Code);
    if (error.Cmd != 0) {
        text += ", rozk: ";
        text += static_cast<char>(error.Cmd);
    }
    return text;
}
