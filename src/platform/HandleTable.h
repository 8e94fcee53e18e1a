#pragma once

#include <cstdint>
#include <map>
#include <utility>

// The records behind a back end's opaque handles. Handles start at 1 and are never reused
// while the table lives, so a stale handle finds nothing instead of another device.
template <class Record>
class HandleTable {
public:
    int64_t Add(Record record)
    {
        const int64_t handle = Next++;
        Records.emplace(handle, std::move(record));
        return handle;
    }

    // The record of `handle`, or nullptr for an unknown one.
    Record* Find(int64_t handle)
    {
        const auto found = Records.find(handle);
        return found == Records.end() ? nullptr : &found->second;
    }

    void Remove(int64_t handle) { Records.erase(handle); }

    // Removes every record for which `predicate` holds.
    template <class Predicate>
    void RemoveIf(Predicate predicate)
    {
        std::erase_if(Records, [&](const auto& entry) { return predicate(entry.second); });
    }

    // The handles in use, oldest first.
    template <class Visit>
    void ForEachHandle(Visit visit) const
    {
        for (const auto& entry : Records)
            visit(entry.first);
    }

private:
    std::map<int64_t, Record> Records;
    int64_t Next = 1;
};
