#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

// A stream buffer that takes so many bytes, as a disk with that much room left, and refuses
// the rest.
class FillingBuffer : public std::streambuf {
public:
    explicit FillingBuffer(size_t room) : Room(room) {}

    // What it took.
    std::string Taken;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()) || Taken.size() >= Room)
            return traits_type::eof();
        Taken += traits_type::to_char_type(c);
        return c;
    }

private:
    size_t Room;
};
