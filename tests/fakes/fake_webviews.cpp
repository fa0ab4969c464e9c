/*
 * Appends scripts to one list under a mutex and hands out a copy of that list, so threads can go
 * on evaluating while a test walks its copy.
 */
#include "tests/fakes/fake_webviews.h"

namespace kavro::testing {

void FakeWebviews::evaluate_script(const std::string& webview_label, std::string script) {
    std::lock_guard lock(mutex_);
    evaluations_.push_back({webview_label, std::move(script)});
}

void FakeWebviews::evaluate_in_document(const std::string& webview_label, platform::DocumentId document,
                                        std::string script) {
    std::lock_guard lock(mutex_);
    const auto current = documents.find(webview_label);
    // A webview without an entry counts as document 0: for it a script for 0 is recorded and one
    // for 5 is dropped.
    if ((current == documents.end() ? 0 : current->second) != document) return;
    evaluations_.push_back({webview_label, std::move(script), document});
}

std::vector<FakeWebviews::Evaluation> FakeWebviews::evaluations() const {
    std::lock_guard lock(mutex_);
    return evaluations_;
}

}  // namespace kavro::testing
