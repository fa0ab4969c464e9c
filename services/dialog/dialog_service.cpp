#include "services/dialog/dialog_service.h"

#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/dialog/message_box.h"
#include "services/dialog/picker.h"
#include "services/fs/scope.h"

namespace kavro::services {

namespace dialog {

// The dialogs each page (webview) has open, whichever of its documents
// opened them: a page that reloads itself does not start afresh while its
// earlier dialogs are still on the screen.
class OpenDialogs : public std::enable_shared_from_this<OpenDialogs> {
public:
    // One dialog's place, given back when the dialog goes (or, at the latest,
    // when the place is dropped).
    class Place {
    public:
        Place(std::weak_ptr<OpenDialogs> owner, std::string page) : owner_(std::move(owner)), page_(std::move(page)) {}
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place() { give_back(); }
        void give_back() {
            if (auto owner = std::exchange(owner_, {}).lock()) owner->give_back(page_);
        }

    private:
        std::weak_ptr<OpenDialogs> owner_;
        std::string page_;
    };

    // A place for one more dialog of `page`; none while it has the most open.
    std::shared_ptr<Place> take(const std::string& page) {
        std::lock_guard lock(mutex_);
        size_t& open = open_[page];
        if (open >= kMaxOpenDialogsPerPage) return nullptr;
        ++open;
        return std::make_shared<Place>(weak_from_this(), page);
    }

private:
    void give_back(const std::string& page) {
        std::lock_guard lock(mutex_);
        auto it = open_.find(page);
        if (it != open_.end() && --it->second == 0) open_.erase(it);
    }

    std::mutex mutex_;
    std::map<std::string, size_t> open_;
};

}  // namespace dialog

namespace {

bool picks_folders(platform::PickerKind kind) {
    return kind == platform::PickerKind::open_folder || kind == platform::PickerKind::open_folders;
}

// What the user picked becomes reachable for the file-system service: a file
// by its exact path, a folder with its direct entries (its whole tree when
// `recursive`). Entries that are not local paths are reported, not granted.
void grant_picked(fs::RuntimeScope& scope, const dialog::PickerRequest& request,
                  const std::vector<platform::PickedEntry>& picked) {
    for (const platform::PickedEntry& entry : picked) {
        if (!entry.local) continue;
        if (picks_folders(request.picker.kind))
            scope.allow_directory(entry.path, request.recursive);
        else
            scope.allow_file(entry.path);
    }
}

}  // namespace

Result<> DialogService::init(bridge::ServiceHost& host) {
    host_ = &host;
    open_dialogs_ = std::make_shared<dialog::OpenDialogs>();
    return {};
}

bool DialogService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    // Dialogs are shown from the event loop; each answers when it closes.
    static constexpr bridge::Command<DialogService> kCommands[] = {
        {"message", RunsOn::event_loop, &DialogService::message},
        {"ask", RunsOn::event_loop, &DialogService::message},
        {"confirm", RunsOn::event_loop, &DialogService::message},
        {"open", RunsOn::event_loop, &DialogService::pick},
        {"save", RunsOn::event_loop, &DialogService::pick},
    };
    return bridge::dispatch_command(host_->platform(), kCommands, *this, call);
}

// message, ask and confirm.
void DialogService::message(bridge::Call& call) {
    auto request = dialog::read_message_request(call, host_->context().product_name);
    if (!request) return call.answer.reject(request.error());
    auto place = open_dialogs_->take(call.webview_label);
    if (!place) return call.answer.reject(std::string(kTooManyDialogs));
    platform::MessageBoxSpec box = request->box;
    host_->platform().show_message_box(
        box, [request = std::move(*request), answer = call.answer, place](std::optional<size_t> pressed) mutable {
            place->give_back();
            answer.resolve(dialog::message_answer(request, pressed));
        });
}

// open and save. The grants touch the disk (canonical paths), so they and
// the answer go to a worker; the page reads its pick only after the answer.
void DialogService::pick(bridge::Call& call) {
    auto request = dialog::read_picker_request(call);
    if (!request) return call.answer.reject(request.error());
    auto place = open_dialogs_->take(call.webview_label);
    if (!place) return call.answer.reject(std::string(kTooManyDialogs));
    platform::FilePickerSpec picker = request->picker;
    host_->platform().show_file_picker(
        picker, [host = host_, request = std::move(*request), answer = call.answer, key = call.key,
                 place](std::optional<std::vector<platform::PickedEntry>> picked) mutable {
            place->give_back();
            bridge::post_answering(
                host->platform(), std::move(answer), std::move(key),
                [host, request = std::move(request), picked = std::move(picked)](bridge::AnswerHandle& answer) {
                    if (picked) grant_picked(host->shared<fs::RuntimeScope>(), request, *picked);
                    answer.resolve(dialog::picked_answer(request, picked));
                });
        });
}

}  // namespace kavro::services
