// A Windows GUI program starts without a console, so that a double-click opens no console
// window; but `ravuve-config --version` typed in a terminal should still answer there. Before
// main() runs, the program therefore attaches to the console of the process that started it,
// when there is one, and points the standard streams that lead nowhere at it. Streams that
// already lead somewhere (redirected to a file or a pipe) are left as they are.
//
// What the program writes before its QApplication exists (--version, --help, a usage fault)
// reaches the terminal. Once the QApplication exists the window is opening, and the console is
// let go: a program attached to a console ends with it, so closing the terminal or pressing
// Ctrl+C in it would otherwise close the window.
#include <QCoreApplication>

#include <cstdio>
#include <iostream>

#include <io.h>
#include <windows.h>

namespace {

bool LeadsNowhere(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// Points a C stream, and the Windows handle behind it, at the console.
void ReopenOnConsole(std::FILE* stream, DWORD which)
{
    if (std::freopen("CONOUT$", "w", stream) == nullptr)
        return;
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

class ParentConsole {
public:
    ParentConsole()
    {
        const bool output = LeadsNowhere(STD_OUTPUT_HANDLE);
        const bool error = LeadsNowhere(STD_ERROR_HANDLE);
        if (!(output || error) || !AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        attached_ = true;
        if (error)
            ReopenOnConsole(stderr, STD_ERROR_HANDLE);
        if (output) {
            ReopenOnConsole(stdout, STD_OUTPUT_HANDLE);
            // The terminal printed its prompt when it started a GUI program, without waiting
            // for it: the answer begins on a line of its own.
            std::fputs("\n", stdout);
        }
    }

    void Release()
    {
        if (!attached_)
            return;
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        FreeConsole();
        attached_ = false;
    }

private:
    bool attached_ = false;
};

ParentConsole& TheParentConsole()
{
    static ParentConsole console;
    return console;
}

// Attaches before main(): the object is built while the program's statics are.
[[maybe_unused]] const ParentConsole& attachedAtStart = TheParentConsole();

void ReleaseParentConsole()
{
    TheParentConsole().Release();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(ReleaseParentConsole)
