#pragma once

#include <QString>

// The README's screenshots: runs the bench's session on a virtual clock, goes through the
// tour (a card read at a reader, a reader selected, a card typed by the K17) and saves each tab
// of the main window and of the control window as a PNG file in `directory`. Returns false
// when a file could not be written. Meant for the offscreen platform.
bool TakeScreenshots(const QString& directory);
