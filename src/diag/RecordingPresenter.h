#pragma once

#include "diag/MsgDlgs.h"

#include <string>
#include <vector>

// A presenter that records every box instead of showing it; installs itself for its lifetime.
class RecordingPresenter : public MessagePresenter {
public:
    struct Box {
        std::string Text;
        MsgKind Kind;
        bool operator==(const Box&) const = default;
    };

    RecordingPresenter() : previous_(CurrentMessagePresenter()) { SetMessagePresenter(this); }
    ~RecordingPresenter() override { SetMessagePresenter(previous_); }
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;

    void Present(const std::string& utf8Text, MsgKind kind) override { Boxes.push_back({utf8Text, kind}); }

    std::vector<Box> Boxes;

private:
    MessagePresenter* previous_;
};
