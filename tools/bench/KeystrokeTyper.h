#pragma once

#include <string>

class QWidget;

// Delivers text to a window as the keyboard would: one key press and release per character,
// synchronously, each to the widget that has the window's focus at that moment (so a Tab that
// moves the focus sends the rest elsewhere), or to the window itself when none has. '\n' is the
// Enter key, '\t' the Tab key; Shift is held for the characters a US layout types with it.
// Characters outside printable ASCII are dropped (the K17 types none).
void TypeKeystrokes(QWidget* window, const std::string& text);
