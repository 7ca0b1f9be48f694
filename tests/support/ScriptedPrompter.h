#pragma once
// A Prompter for tests: records every box and answers from a script.

#include "base/Prompter.h"
#include "support/QtPrinters.h"

#include <deque>
#include <vector>

namespace tessarel::test {

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter() { SetPrompter(this); }
    ~ScriptedPrompter() override { SetPrompter(nullptr); }

    // Queues the reply for the next box; without a queued reply OK boxes answer OK and
    // questions answer No.
    void answer(int result, bool remember = false) { script.push_back({result, remember}); }

    DialogReply showDialog(const DialogRequest& request) override {
        shown.push_back(request);
        if (!script.empty()) {
            DialogReply r = script.front();
            script.pop_front();
            return r;
        }
        return {request.buttons == DialogButtons::Ok ? mrOk : mrNo, false};
    }
    void beep() override { ++beeps; }

    // Full text of the last box as the caller wrote it: heading, "\r", body.
    QString lastText() const {
        if (shown.empty())
            return {};
        const auto& r = shown.back();
        return r.body.isEmpty() ? r.heading : r.heading + "\r" + r.body;
    }

    std::deque<DialogReply> script;
    std::vector<DialogRequest> shown;
    int beeps = 0;
};

} // namespace tessarel::test
