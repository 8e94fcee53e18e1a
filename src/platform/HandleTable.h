#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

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

    // The handles whose records satisfy `predicate`, oldest first. A copy, so that the caller
    // may close them one by one.
    template <class Predicate>
    std::vector<int64_t> HandlesWhere(Predicate predicate) const
    {
        std::vector<int64_t> handles;
        for (const auto& [handle, record] : Records)
            if (predicate(record))
                handles.push_back(handle);
        return handles;
    }

    std::vector<int64_t> Handles() const
    {
        return HandlesWhere([](const Record&) { return true; });
    }

private:
    std::map<int64_t, Record> Records;
    int64_t Next = 1;
};
