/*
 * Converts card numbers between typed hexadecimal text, a 64-bit value and big-endian bytes, and
 * seeds the random number source.
 */
#include "CardNumbers.h"

namespace {

constexpr int kHexBase = 16;
constexpr int kBitsPerByte = 8;

}  // namespace

std::optional<uint64_t> ParseCardNumber(const QString& text)
{
    QString digits = text;
    // Spaces go before the length check, so sixteen digits typed in groups still fit.
    digits.remove(QLatin1Char(' '));
    if (digits.isEmpty() || digits.size() > kCardDigits)
        return std::nullopt;
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok, kHexBase);
    if (!ok)
        return std::nullopt;
    return static_cast<uint64_t>(number);
}

QString CardNumberText(uint64_t number)
{
    return QStringLiteral("%1").arg(static_cast<qulonglong>(number), kCardDigits, kHexBase, QLatin1Char('0')).toUpper();
}

std::array<uint8_t, 8> CardNumberBytes(uint64_t number)
{
    std::array<uint8_t, 8> bytes{};
    // The shift falls from 56 bits to 0: 0x04A1B2C3D4E5F607 gives 04 first and 07 last.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(number >> (kBitsPerByte * (bytes.size() - 1 - i)));
    return bytes;
}

CardNumberSource::CardNumberSource() : Engine(std::random_device{}()) {}
