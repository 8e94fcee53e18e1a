#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SimReader;

// The OSDP bus behind a simulated manager: up to kMaxReaders readers in the order they were
// attached, which is the order of the manager's reader list. Readers can be attached,
// detached and changed at any moment; the next list read shows it. The bus does not own
// its readers.
class SimOsdpBus {
public:
    static constexpr size_t kMaxReaders = 32;
    static constexpr size_t kListRecordSize = 22;

    // False when the bus is full or the reader is attached already.
    bool Attach(SimReader& reader);
    void Detach(SimReader& reader);
    void DetachAll() { Attached.clear(); }
    bool IsAttached(const SimReader& reader) const;
    const std::vector<SimReader*>& Readers() const { return Attached; }
    // The first attached reader with that device key, or null.
    SimReader* Find(uint32_t key) const;
    // Sets every attached reader's bus speed (units of 100 baud).
    void SetSpeed(uint16_t speed);

    // The reply to 'N': one record per attached reader, then one record of zeros (key 0)
    // when the bus holds fewer than kMaxReaders; an empty bus answers the zero record alone.
    // Each reader is told that it was listed.
    std::vector<uint8_t> ServeList();

private:
    std::vector<SimReader*> Attached;
};
