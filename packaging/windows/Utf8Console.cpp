// A console program writes UTF-8 (reader names, the Polish letters of device texts), while a
// Windows console shows its output in its own code page (852 on a Polish system). While the
// program runs the console shows UTF-8; when it ends the console gets its code page back, since
// the code page belongs to the console and outlives the program.
#include <cstdio>
#include <iostream>

#include <windows.h>

namespace {

class Utf8Console {
public:
    Utf8Console() : previous_(GetConsoleOutputCP())
    {
        // No console (output to a file or a pipe): nothing to change.
        if (previous_ != 0 && previous_ != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            changed_ = true;
    }

    ~Utf8Console()
    {
        if (!changed_)
            return;
        // What is still buffered goes out in UTF-8 first.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        SetConsoleOutputCP(previous_);
    }

    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_;
    bool changed_ = false;
};

const Utf8Console utf8Console;

}  // namespace
