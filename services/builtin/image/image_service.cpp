/*
 * Runs the image commands of a page on a State that the service shares with the calls in flight.
 * Commands that make an image read their arguments and build the pixels on a worker, then go
 * through State::add, which posts the image to the event loop to be put in the resource table and
 * answers with its rid. Commands that read an image back use the table directly and so run on the
 * event loop. init must fill the State before handle dispatches a call.
 */
#include "services/builtin/image/image_service.h"

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/builtin/image/image.h"
#include "services/builtin/image/image_bytes.h"
#include "services/builtin/resources/resource_table.h"

namespace kavro::services {

// The pointers are borrowed from the host and written only in init; afterwards worker and
// event-loop methods read them without a lock.
struct ImageService::State {
    platform::Platform* platform = nullptr;
    ResourceTable* table = nullptr;  // the host's: event-loop thread only
    const fs::Access* access = nullptr;

    // Hands a made image to the event loop, where the table is, and answers
    // its rid there; a failure is answered at once.
    void add(bridge::Call& call, Result<std::shared_ptr<Image>> made) {
        if (!made) return call.answer.reject(made.error());
        // The task runs after this method may have returned, so it cannot keep a reference to
        // `call`. It gets its own copy of the fields set here; the arguments, possibly a very
        // large array, are not among them.
        bridge::Call owner;
        owner.key = call.key;
        owner.webview_label = call.webview_label;
        owner.document = call.document;
        owner.answer = call.answer;
        // Captures the table pointer rather than `this`, so the task does not need the State to be
        // alive.
        platform->post_to_main([table = table, owner = std::move(owner), image = std::move(*made)]() mutable {
            bridge::run_answering(owner.answer, owner.key, [&] {
                auto rid = table->add(owner, std::move(image));
                if (!rid) return owner.answer.reject(rid.error());
                owner.answer.resolve(*rid);
            });
        });
    }

    // Worker thread.
    void make(bridge::Call& call) {
        // The limit is the 67108864 bytes of the largest image in range, so a longer array can be
        // refused whatever the width and height are.
        auto read = bridge::args::read(
            call,
            args::ByteArray{"rgba", kLargestImagePixels * 4,
                            "image data is larger than " + std::to_string(kLargestImagePixels * 4) + " bytes"},
            bridge::args::Any{"width"}, bridge::args::Any{"height"});
        if (!read) return call.answer.reject(read.error());
        auto& [rgba, raw_width, raw_height] = *read;
        // Any whole number is read, so that a size out of range gets the
        // size's text rather than an argument failure.
        auto width = bridge::args::decode_whole_number(raw_width, UINT64_MAX);
        // A negative width fails here as an argument; 20000 passes and is refused by
        // Image::from_rgba with the size text.
        if (!width) return call.answer.reject(bridge::args::invalid_args("width", call.command, width.error()));
        auto height = bridge::args::decode_whole_number(raw_height, UINT64_MAX);
        if (!height) return call.answer.reject(bridge::args::invalid_args("height", call.command, height.error()));
        // A failure is not tested here: add takes the whole Result and rejects the call itself.
        add(call, Image::from_rgba(*width, *height, std::move(rgba)));
    }

    // Worker thread: decoding may take a while.
    void from_bytes(bridge::Call& call) {
        auto read =
            bridge::args::read(call, args::ByteArray{"bytes", kLargestEncodedImage, encoded_image_too_large()});
        if (!read) return call.answer.reject(read.error());
        add(call, Image::decode(std::get<0>(*read)));
    }

    // Worker thread: the file and its decoding.
    void from_path(bridge::Call& call) {
        auto read = bridge::args::read(call, bridge::args::Text{"path"});
        if (!read) return call.answer.reject(read.error());
        // The same function serves ImageLoader, so a path given here and one given as an icon meet
        // the same scope, file type and size checks.
        auto bytes = read_image_file(*access, call, std::get<0>(*read));
        if (!bytes) return call.answer.reject(bytes.error());
        add(call, Image::decode(*bytes));
    }

    // Uses the table, so only event-loop commands may call it. The call goes along with the rid
    // because the lookup is made for the calling document.
    Result<std::shared_ptr<Image>> image_of(const bridge::Call& call) const {
        auto read = bridge::args::read(call, args::Rid{});
        if (!read) return fail(std::move(read.error()));
        return table->get<Image>(call, std::get<0>(*read));
    }

    void rgba(bridge::Call& call) {
        auto image = image_of(call);
        if (!image) return call.answer.reject(image.error());
        // The bytes carry no dimensions; a page that did not keep them has to ask "size" as well.
        call.answer.resolve_bytes((*image)->rgba());
    }

    void size(bridge::Call& call) {
        auto image = image_of(call);
        if (!image) return call.answer.reject(image.error());
        call.answer.resolve(Json{{"width", (*image)->width()}, {"height", (*image)->height()}});
    }
};

ImageService::ImageService() : state_(std::make_shared<State>()) {}
ImageService::~ImageService() = default;

Result<> ImageService::init(bridge::ServiceHost& host) {
    state_->platform = &host.platform();
    state_->table = &host.shared<ResourceTable>();
    state_->access = &host.shared<fs::SharedAccess>().get();
    return {};
}

bool ImageService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    // The RunsOn column is a thread rule: a method that uses the table directly must be
    // event_loop. The worker rows reach it only through the task that add posts.
    static constexpr bridge::Command<State> kCommands[] = {
        {"new", RunsOn::worker, &State::make},
        {"from_bytes", RunsOn::worker, &State::from_bytes},
        {"from_path", RunsOn::worker, &State::from_path},
        {"rgba", RunsOn::event_loop, &State::rgba},
        {"size", RunsOn::event_loop, &State::size},
    };
    // Passes the shared pointer itself, not a reference to the State, so that calls in flight can
    // keep the State alive.
    return bridge::dispatch_command(*state_->platform, kCommands, state_, call);
}

}  // namespace kavro::services
