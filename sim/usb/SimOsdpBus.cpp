/*
 * Keeps plain pointers to the readers in attach order and lets the manager look them up by key,
 * set their speed and list them.
 */
#include "sim/usb/SimOsdpBus.h"

#include "sim/usb/SimReader.h"

#include <algorithm>

bool SimOsdpBus::Attach(SimReader& reader)
{
    if (Attached.size() >= kMaxReaders || IsAttached(reader))
        return false;
    Attached.push_back(&reader);
    return true;
}

void SimOsdpBus::Detach(SimReader& reader) { std::erase(Attached, &reader); }

bool SimOsdpBus::IsAttached(const SimReader& reader) const
{
    return std::find(Attached.begin(), Attached.end(), &reader) != Attached.end();
}

SimReader* SimOsdpBus::Find(uint32_t key) const
{
    const auto found = std::find_if(Attached.begin(), Attached.end(), [key](const SimReader* r) { return r->Key() == key; });
    return found != Attached.end() ? *found : nullptr;
}

void SimOsdpBus::SetSpeed(uint16_t speed)
{
    for (SimReader* reader : Attached)
        reader->SetBusSpeed(speed);
}

std::vector<uint8_t> SimOsdpBus::ServeList()
{
    // With 31 readers the list has 32 records, the last left zero; with 32 there is no zero
    // record.
    const size_t records = Attached.size() < kMaxReaders ? Attached.size() + 1 : kMaxReaders;
    std::vector<uint8_t> list(records * kListRecordSize, 0);
    for (size_t i = 0; i < Attached.size(); ++i)
        Attached[i]->WriteListRecord(list.data() + i * kListRecordSize);
    // Runs after the records are written, so the read that ends a restart still lists that reader
    // as offline.
    for (SimReader* reader : Attached)
        reader->ListRead();
    return list;
}
