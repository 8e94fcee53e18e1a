#include "trace/DeviceTrace.h"

#include <cstdio>

namespace devicetrace {

namespace {

constexpr char kEscape = '%';

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EscapeField(const std::string& text)
{
    if (text.empty())
        return kEmptyField;
    std::string field;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c == 0x7F || c == kEscape || (i == 0 && c == '-')) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            field += escaped;
        } else {
            field += static_cast<char>(c);
        }
    }
    return field;
}

bool UnescapeField(const std::string& field, std::string& text)
{
    text.clear();
    if (field == kEmptyField)
        return true;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != kEscape) {
            text += field[i];
            continue;
        }
        if (i + 2 >= field.size())
            return false;
        const int high = HexValue(field[i + 1]);
        const int low = HexValue(field[i + 2]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace devicetrace
