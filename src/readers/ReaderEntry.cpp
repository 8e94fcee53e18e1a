#include "readers/ReaderEntry.h"

#include "device/ByteOrder.h"

namespace {

constexpr size_t kCapFlagsAt = 8;
constexpr size_t kBusSpeedAt = 12;
constexpr size_t kOption0At = 14;
constexpr size_t kOption1At = 15;
constexpr size_t kOption2At = 16;
constexpr size_t kStateAt = 17;
constexpr size_t kSupplyUAt = 18;
constexpr size_t kSupplyUppAt = 20;
constexpr size_t kSupplyMaxUppAt = 21;
// A list state above this value means online.
constexpr uint8_t kHighestOfflineState = 2;

// Stores `value` into `field` when it differs; true when it did.
template <class Field>
bool Store(Field& field, Field value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

bool UpdateEntry(ReaderEntry& entry, const uint8_t* record)
{
    const DevIdent ident = DevIdent::FromBytes(record);
    if (ident.Key() == 0 && entry.Key() == 0)
        return false;
    bool changed = AssignIdent(entry.Ident, ident);
    changed |= Store(entry.CapFlags, byteorder::ReadLe32(record + kCapFlagsAt));
    changed |= Store(entry.BusSpeed, uint32_t{byteorder::ReadLe16(record + kBusSpeedAt)});
    changed |= Store(entry.Option0, uint32_t{record[kOption0At]});
    changed |= Store(entry.Option1, uint32_t{record[kOption1At]});
    changed |= Store(entry.Option2, uint32_t{record[kOption2At]});
    changed |= Store(entry.Online, record[kStateAt] > kHighestOfflineState);
    // The poll shows the selected reader's supply values on every tick, so they are no change.
    entry.SupplyU = byteorder::ReadLe16(record + kSupplyUAt);
    entry.SupplyUpp = record[kSupplyUppAt];
    entry.SupplyMaxUpp = record[kSupplyMaxUppAt];
    return changed;
}
