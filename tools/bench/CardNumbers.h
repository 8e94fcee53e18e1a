#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <random>

// Card numbers and phone identifiers as the bench's operator types them: up to 16 hexadecimal
// digits, the most significant first, as the tool shows them.
inline constexpr int kCardDigits = 16;

// The number, or nothing when the text holds no hexadecimal digits or more than 16 of them.
std::optional<uint64_t> ParseCardNumber(const QString& text);
QString CardNumberText(uint64_t number);
// The eight bytes of an OSDP card event, most significant first.
std::array<uint8_t, 8> CardNumberBytes(uint64_t number);

// Random card numbers for the bench's "random card" buttons.
class CardNumberSource {
public:
    CardNumberSource();
    uint64_t Next() { return Numbers(Engine); }

private:
    std::mt19937_64 Engine;
    std::uniform_int_distribution<uint64_t> Numbers;
};
