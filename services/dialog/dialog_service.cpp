#include "services/dialog/dialog_service.h"

#include <array>
#include <string_view>

#include "services/dialog/message_box.h"
#include "services/service_host.h"

namespace kavro::services {

Result<> DialogService::init(ServiceHost& host) {
    host_ = &host;
    return {};
}

bool DialogService::handle(bridge::Call& call) {
    struct Command {
        std::string_view name;
        void (DialogService::*run)(bridge::Call&);
    };
    static constexpr std::array<Command, 3> kCommands = {{
        {"message", &DialogService::message},
        {"ask", &DialogService::message},
        {"confirm", &DialogService::message},
    }};
    for (const Command& command : kCommands) {
        if (command.name == call.command) {
            (this->*command.run)(call);
            return true;
        }
    }
    return false;
}

// message, ask and confirm.
void DialogService::message(bridge::Call& call) {
    auto request = dialog::read_message_request(call, host_->context().product_name);
    if (!request) return call.answer.reject(request.error());
    platform::MessageBoxSpec box = request->box;
    host_->platform().show_message_box(
        box, [request = std::move(*request), answer = call.answer](std::optional<size_t> pressed) mutable {
            answer.resolve(dialog::message_answer(request, pressed));
        });
}

}  // namespace kavro::services
