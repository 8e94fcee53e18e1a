#include "link/WUsbErr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WUsbErr, EveryCodeHasItsCatalogueTextAndOthersTheFallback)
{
    struct Row {
        int32_t Code;
        const char* Text;
    };
    const Row rows[] = {
        {wusberr::kPipeTimeout, "Błąd zapisu Pipe Timeout."},
        {wusberr::kNotOpen, "Nie otwarte (funkcją Link) urządzenie."},
        {wusberr::kNoReply, "Brak odpowiedzi."},
        {wusberr::kNoAck, "Brak ACK."},
        {wusberr::kOldM, "Nieprawidłowa odpowiedź na stary rozkaz M"},
        {wusberr::kBadReply, "Nieprawidłowa odpowiedź."},
        {wusberr::kTBadReply, "Nieprawidłowa odpowiedź na rozkaz przesłany rozkazem T"},
        {wusberr::kBadParameters, "Błąd parametrów rozkazu (wewnętrzny błąd w programie)"},
        {wusberr::kUnknownDevice, "Nieznany typ urządzenia"},
        {wusberr::kNoText, "Brak opisu błędu."},
        {14, "Brak opisu błędu."},
        {-1, "Brak opisu błędu."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(std::string(WUsbErrText(row.Code)), row.Text) << "code " << row.Code;
    EXPECT_EQ(FormatWUsbErr(WUsbErr{wusberr::kNoAck, 'n'}), "Brak ACK., rozk: n");
    // A failure outside any command (command byte 0) has no command part.
    EXPECT_EQ(FormatWUsbErr(WUsbErr{wusberr::kPipeTimeout, 0}), "Błąd zapisu Pipe Timeout.");
}

}  // namespace
