#pragma once

#include <string>

enum class MsgKind { Error, Information };

// Shows one modal message box with a single OK button and returns when the user has closed
// it. The caption and icon are the presenter's defaults for the kind.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void Present(const std::string& utf8Text, MsgKind kind) = 0;
};

// The presenter MsgBox shows through; the program installs the Qt presenter at start, tests a
// recording one. With none installed a box is dropped.
void SetMessagePresenter(MessagePresenter* presenter);
MessagePresenter* CurrentMessagePresenter();

void MsgBox(const std::string& utf8Text, MsgKind kind);
void ErrorBox(const std::string& utf8Text);
void InfoBox(const std::string& utf8Text);
