// ravuve-cli's manual page: its reference part is the command line itself, in roff.
#include "ManualPage.h"

#include <gtest/gtest.h>

namespace {

TEST(ManualPage, FillsItsReferenceLineOnly)
{
    const std::string page = FillManualPage(".TH RAVUVE-CLI 1\n.SH NAME\n@COMMAND_LINE_REFERENCE@\n.SH SEE ALSO\n");
    EXPECT_EQ(page, ".TH RAVUVE-CLI 1\n.SH NAME\n" + CommandLineReference() + ".SH SEE ALSO\n");
}

// What --help gives of each command, as the page shows it; a hyphen is a minus sign and a
// backslash prints as itself.
TEST(ManualPage, ReferenceGivesEveryCommandAsHelpDescribesIt)
{
    const std::string reference = CommandLineReference();
    for (const char* expected : {
             ".SH OPTIONS\n",
             ".TP\n.BI \\-\\-trace \" FILE\"\nWrite every frame of both links to FILE.\n",
             ".TP\n.B \\-\\-trace\\-credentials\nWrite the card and phone numbers",
             ".SH COMMANDS\n",
             ".SS \"devices\"\n",
             ".SS \"watch [\\-\\-count N] [\\-\\-seconds S]\"\n",
             ".TP\n.BI \\-\\-count \" N\"\nStop after N events, 1 to 1000000000.\n",
             ".SS \"set\\-address NR ADDR\"\n",
             ".TP\n.I ADDR\n1 to 126; 0 marks the reader as having none yet.\n",
             ".SS \"options [\\-\\-all] [\\-\\-pin\\-whole on|off] [\\-\\-star\\-clears on|off] [\\-\\-vure on|off] [NR]\"\n",
             ".TP\n.B \\-\\-all\n",
             ".SS \"k17 config [\\-\\-prefix CHAR]",
             "One of {none,space,tab,,,;,.,:,*,#,\\-,_,/,\\e,|}.\n",
             ".SS \"upgrade reader NR\"\n",
             ".SS \"upgrade readers\"\n",
             ".SH EXIT STATUS\n",
             ".TP\n.B 8\nThe system refuses this program access to the device (udev rules).\n",
             "names the exit: failed, usage, absent, busy, link\\-failure, refused, two\\-attached, access\\-refused, check\\-failed.\n",
         })
        EXPECT_NE(reference.find(expected), std::string::npos) << expected << "\nnot in\n" << reference;
    // No text line is taken for a request.
    size_t at = 0;
    while ((at = reference.find('\n', at)) != std::string::npos && ++at < reference.size())
        EXPECT_FALSE(reference[at] == '\'' || (reference[at] == '.' && reference.compare(at, 2, ".\n") == 0))
            << reference.substr(at, 40);
}

}  // namespace
