// The web-view role of the fake platform: records the scripts evaluated,
// and drops those addressed to a document that was replaced.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/webviews.h"

namespace kavro::testing {

class FakeWebviews : public virtual platform::Webviews {
public:
    struct Evaluation {
        std::string webview;
        std::string script;
        std::optional<platform::DocumentId> document;  // evaluate_in_document only
    };

    void evaluate_script(const std::string& webview_label, std::string script) override;
    // Drops the script when `documents` names another document for the
    // webview, as the real platform does once a document was replaced.
    void evaluate_in_document(const std::string& webview_label, platform::DocumentId document,
                              std::string script) override;

    std::vector<Evaluation> evaluations() const;
    // The current document of each webview (absent: 0).
    std::map<std::string, platform::DocumentId> documents;

private:
    mutable std::mutex mutex_;
    std::vector<Evaluation> evaluations_;
};

}  // namespace kavro::testing
