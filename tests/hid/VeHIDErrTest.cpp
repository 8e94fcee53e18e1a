// The failure texts of the HID link, as the trace and ravuve-cli give them.
#include "hid/VeHIDErr.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    VeHIDErr Failure;
    const char* Text;
};

TEST(VeHIDErrText, NamesTheCommandOnlyWhenTheFailureHasOne)
{
    const TextCase rows[] = {
        {{vehiderr::kStatusLength, 'C'}, "Odpowiedź statusu nie ma jednego bajtu., rozk: C"},
        {{vehiderr::kSystemRefused, 0}, "System odmówił raportu HID."},
        {{vehiderr::kBadReply, 0}, "Nieprawidłowa odpowiedź."},
        {{vehiderr::kClosed, 0}, "Nie otwarte urządzenie."},
        {{vehiderr::kTooLong, 0}, "Za długi rozkaz."},
        {{vehiderr::kNotAccepted, 0}, "Brak ACK."},
        {{5, 0}, "Brak opisu błędu."},
    };
    for (const TextCase& row : rows)
        EXPECT_EQ(FormatVeHIDErr(row.Failure), row.Text) << "code " << row.Failure.Code;
}

}  // namespace
