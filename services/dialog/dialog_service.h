// Native message boxes and file pickers. Each call is answered from the
// dialog's response: no thread waits while a dialog is open, so dialogs may
// be pending while other calls go on, up to kMaxOpenDialogsPerPage of each
// page at once.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/service.h"

namespace kavro::services {

namespace dialog {
class OpenDialogs;
}

// A page calling alert in a loop would bury the desktop under dialogs: past
// this many open at once, a page's further dialog calls fail with
// kTooManyDialogs until one of its dialogs closes.
inline constexpr size_t kMaxOpenDialogsPerPage = 8;
inline constexpr std::string_view kTooManyDialogs = "too many dialogs open: a page may have at most 8 open at once";
static_assert(kMaxOpenDialogsPerPage == 8, "kTooManyDialogs names the limit");

class DialogService final : public bridge::Service {
public:
    std::string_view name() const override { return "dialog"; }
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

private:
    void message(bridge::Call& call);
    void pick(bridge::Call& call);

    bridge::ServiceHost* host_ = nullptr;
    std::shared_ptr<dialog::OpenDialogs> open_dialogs_;
};

}  // namespace kavro::services
