#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Finds the credential bytes in what the manager sends: the number of a card or phone event
// and the characters of a PIN event, so that a trace can keep them out of its file. Every
// other byte, the frame's length, letter, key, event code and CRC included, is left as it
// came.
//
// An event frame is the manager's 'e' frame: after the length, the letter and the reader's
// four-byte key comes the event data, whose byte 0 is the event code; codes 0 (card) and 4
// (phone identifier) carry their number in data bytes 2 to 9, code 6 (PIN) its characters from
// data byte 1 up to a zero byte, at most 8.
//
// The frames are followed across transfers, as the link puts them together: a read that is a
// whole frame by its length field starts afresh; otherwise it goes on with a frame the read
// before left unfinished. Bytes past a length field that cannot be a frame's are no frame and
// hold nothing to mask, up to the end of that read.
class CredentialMask {
public:
    // Which of the `count` bytes of one read from the manager are credential bytes.
    std::vector<bool> OfRead(const uint8_t* bytes, size_t count);

private:
    // The bytes of the frame under way seen so far, and its first bytes.
    size_t Seen = 0;
    static constexpr size_t kHeadBytes = 8;
    uint8_t Head[kHeadBytes]{};
    // A PIN's zero byte has been seen: its characters end there.
    bool PinEnded = false;

    // Whether the byte at `Seen` of the frame under way is a credential byte.
    bool IsCredential(uint8_t byte);
};
