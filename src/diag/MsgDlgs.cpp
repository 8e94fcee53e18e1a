#include "diag/MsgDlgs.h"

namespace {
MessagePresenter* activePresenter = nullptr;
}

void SetMessagePresenter(MessagePresenter* presenter) { activePresenter = presenter; }

MessagePresenter* CurrentMessagePresenter() { return activePresenter; }

void MsgBox(const std::string& utf8Text, MsgKind kind)
{
    if (activePresenter != nullptr)
        activePresenter->Present(utf8Text, kind);
}

void ErrorBox(const std::string& utf8Text) { MsgBox(utf8Text, MsgKind::Error); }

void InfoBox(const std::string& utf8Text) { MsgBox(utf8Text, MsgKind::Information); }
