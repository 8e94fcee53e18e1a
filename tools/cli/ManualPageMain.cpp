// ravuve-cli-manual-page TEMPLATE OUTPUT: writes ravuve-cli's manual page, the template with
// the command line's reference filled in (ManualPage.h). A step of the build, not installed.
#include "ManualPage.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: ravuve-cli-manual-page TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream page;
    page << in.rdbuf();
    if (!in) {
        std::cerr << "ravuve-cli-manual-page: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << FillManualPage(page.str());
    out.close();
    if (!out) {
        std::cerr << "ravuve-cli-manual-page: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
