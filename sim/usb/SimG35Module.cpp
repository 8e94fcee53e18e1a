/*
 * Serves the settings block and the two attached identities from its own fields, and hands other
 * pages to SimReader, whose defaults refuse them.
 */
#include "sim/usb/SimG35Module.h"

#include <cstring>

SimG35Module::SimG35Module(const DevIdent& ident, const DevIdent& firstReader, const DevIdent& secondReader)
    : SimReader(ident), Attached{firstReader, secondReader}
{
}

std::vector<uint8_t> SimG35Module::ReadPage(uint8_t page)
{
    if (page == kSettingsPage)
        return std::vector<uint8_t>(SettingsBlock.begin(), SettingsBlock.end());
    if (page == kFirstReaderPage || page == kSecondReaderPage) {
        std::vector<uint8_t> ident(DevIdent::kSize);
        // Pages 2 and 3 become indexes 0 and 1, which holds only while the two page numbers stay
        // consecutive.
        Attached[page - kFirstReaderPage].ToBytes(ident.data());
        return ident;
    }
    return SimReader::ReadPage(page);
}

uint8_t SimG35Module::WritePage(uint8_t page, const uint8_t* block)
{
    if (page != kSettingsPage)
        return SimReader::WritePage(page, block);
    std::memcpy(SettingsBlock.data(), block, SettingsBlock.size());
    return kStatusAccepted;
}
