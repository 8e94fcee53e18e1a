#pragma once

#include <string>

// A listening Unix stream socket at `path` (an old socket file there is replaced); -1 when it
// cannot be made. QEMU's chardevs connect to these as clients.
int ListenOnUnixSocket(const std::string& path);
