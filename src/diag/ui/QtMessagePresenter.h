#pragma once

#include "diag/MsgDlgs.h"

// Shows the boxes as modal Qt message boxes over the active window: critical or information,
// one OK button, the library's own caption and icon for the kind.
class QtMessagePresenter : public MessagePresenter {
public:
    void Present(const std::string& utf8Text, MsgKind kind) override;
};
