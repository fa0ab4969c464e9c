// The dialog role of the fake platform: keeps the dialogs shown, in order;
// the test answers them through `done`.
#pragma once

#include <vector>

#include "platform/dialogs.h"
#include "tests/fakes/call_log.h"

namespace kavro::testing {

// Records each dialog request as a line in the shared log and as an entry holding the spec and its
// callback, and returns without answering. The test picks an entry and calls its `done` when it
// wants the answer to arrive; the entry stays in the list afterwards.
class FakeDialogs : public virtual platform::Dialogs {
public:
    explicit FakeDialogs(CallLog& log) : log_(log) {}

    void show_message_box(const platform::MessageBoxSpec& spec, platform::MessageBoxDone done) override {
        log_.calls.push_back("show_message_box " + spec.parent);
        message_boxes.push_back({spec, std::move(done)});
    }
    void show_file_picker(const platform::FilePickerSpec& spec, platform::FilePickerDone done) override {
        log_.calls.push_back("show_file_picker " + spec.parent);
        file_pickers.push_back({spec, std::move(done)});
    }

    struct MessageBox {
        platform::MessageBoxSpec spec;
        platform::MessageBoxDone done;
    };
    struct FilePicker {
        platform::FilePickerSpec spec;
        platform::FilePickerDone done;
    };
    // A further request may move the entries, so don't hold a reference to one across it.
    std::vector<MessageBox> message_boxes;
    std::vector<FilePicker> file_pickers;

private:
    CallLog& log_;
};

}  // namespace kavro::testing
