/*
 * Keeps the event subscriptions of each webview's current document and delivers events to them by
 * evaluating scripts in that document. Pages come in through four commands, the shell through the
 * service's own members, and emissions from both sides end in `State::deliver`, which picks
 * subscriptions with a `Selector`. Worker commands and the window callbacks share one map of
 * webviews, so a mutex guards it and scripts are handed to the platform outside the lock. A
 * committed document starts with no subscriptions, and a listen is stored only while the document
 * that sent it is still the recorded one.
 */
#include "services/builtin/event/event_service.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "support/name_rule.h"

namespace kavro::services {
namespace {

using Kind = EventTarget::Kind;

// Ties a kind to its spelling in JSON; searched by kind when writing a target and by name when
// reading one.
struct KindName {
    Kind kind;
    std::string_view name;
    // Decides both whether the JSON form carries a label and whether `emission_selects` compares
    // labels.
    bool has_label;
};
constexpr KindName kKindNames[] = {
    {Kind::any, "Any", false},         {Kind::any_label, "AnyLabel", true},
    {Kind::app, "App", false},         {Kind::window, "Window", true},
    {Kind::webview, "Webview", true},  {Kind::webview_window, "WebviewWindow", true},
};

const KindName& kind_name(Kind kind) {
    // The search result is dereferenced unchecked, so a new `Kind` needs a row in `kKindNames`
    // before it is used.
    return *std::ranges::find(kKindNames, kind, &KindName::kind);
}

// Subscription targets an emission aimed at a target of the first kind
// selects, besides "Any" (which every emission selects).
struct SelectionRow {
    Kind emission;
    std::vector<Kind> subscriptions;
};
// `Kind::any` has no row as an emission because `emission_selects` answers for it before looking
// here. The table settles kinds alone; labels are compared afterwards.
const std::vector<SelectionRow> kSelectionTable = {
    {Kind::any_label, {Kind::any_label, Kind::window, Kind::webview, Kind::webview_window}},
    {Kind::window, {Kind::any_label, Kind::window}},
    {Kind::webview, {Kind::any_label, Kind::webview}},
    {Kind::webview_window, {Kind::any_label, Kind::webview_window}},
    {Kind::app, {Kind::app}},
};

// Process-wide, so that ids stay unique across every page and service.
std::atomic<uint32_t> next_event_id{1};

using Selector = std::function<bool(const EventTarget& subscription)>;

// Ignores the subscription's target: a plain emit also reaches a "Window" subscription whatever
// label it names.
Selector select_all() {
    return [](const EventTarget&) { return true; };
}

// Window-scoped emissions of the shell: "Any", or the window's own
// "Window" / "WebviewWindow" subscriptions.
Selector select_window(const std::string& label) {
    // The label is captured by value, so the selector does not depend on the caller's string.
    return [label](const EventTarget& subscription) {
        // Narrower than an emission aimed at a "Window" target: "AnyLabel" and "Webview"
        // subscriptions are left out even when their label matches.
        return subscription.kind == Kind::any ||
               ((subscription.kind == Kind::window || subscription.kind == Kind::webview_window) &&
                subscription.label == label);
    };
}

Selector select_target(const EventTarget& target) {
    return [target](const EventTarget& subscription) { return emission_selects(target, subscription); };
}

std::string js_string(const std::string& text) {
    // The dump adds quotes and escapes, so the text can stand in a script as a string literal. The
    // `replace` handler substitutes bytes that are not UTF-8, where the default one would throw.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Builds the script that records a listener in the page, by event name and then by id. Id 7 on
// event `ready` with handler 12 becomes `registry["ready"][7]`, holding the target and `handlerId:
// 12`. Both maps are created without a prototype, so a name such as `constructor` does not find an
// inherited member.
std::string registration_script(const std::string& event, const EventTarget& target, uint32_t id,
                                 uint32_t handler) {
    // JSON text is also a valid object literal, so the target goes in without further quoting.
    const std::string entry =
        "{ target: " + target.to_json().dump() + ", handlerId: " + std::to_string(handler) + " }";
    return "(function () {\n"
           "  const registry = window['__internal_unstable_listeners_object_id__'] ||\n"
           "    (window['__internal_unstable_listeners_object_id__'] = Object.create(null));\n"
           "  const listeners = registry[" + js_string(event) + "] ||\n"
           "    (registry[" + js_string(event) + "] = Object.create(null));\n"
           "  Object.defineProperty(listeners, " + std::to_string(id) + ", {\n"
           "    value: " + entry + ", configurable: true, enumerable: true, writable: true\n"
           "  });\n"
           "})();";
}

Json position(const platform::WindowEvent& event) { return Json{{"x", event.x}, {"y", event.y}}; }

Json size(const platform::WindowGeometry& geometry) {
    return Json{{"width", geometry.width}, {"height", geometry.height}};
}

// The shell's window events: name, payload, and whom they reach. Drag events
// are aimed at everything carrying the window's label ("AnyLabel"), the
// others are window-scoped.
struct WindowEventRow {
    platform::WindowEventKind kind;
    std::string_view name;
    // A plain function pointer, which works because the lambdas in the table capture nothing.
    Json (*payload)(const platform::WindowEvent&);
    // True sends the event through `emit_to` with an "AnyLabel" target, false through
    // `select_window`.
    bool any_label;
};
// `Json()` is null, the payload of events that carry no data. `on_window_event` ignores a kind
// that has no row here.
const WindowEventRow kWindowEvents[] = {
    {platform::WindowEventKind::resized, "bridge://resize",
     [](const platform::WindowEvent& e) { return size(e.geometry); }, false},
    {platform::WindowEventKind::moved, "bridge://move",
     [](const platform::WindowEvent& e) { return Json{{"x", e.geometry.x}, {"y", e.geometry.y}}; }, false},
    {platform::WindowEventKind::destroyed, "bridge://destroyed",
     [](const platform::WindowEvent&) { return Json(); }, false},
    {platform::WindowEventKind::focused, "bridge://focus",
     [](const platform::WindowEvent&) { return Json(); }, false},
    {platform::WindowEventKind::blurred, "bridge://blur",
     [](const platform::WindowEvent&) { return Json(); }, false},
    {platform::WindowEventKind::scale_changed, "bridge://scale-change",
     [](const platform::WindowEvent& e) {
         // The size is nested: scale 2 at 1600 by 1200 gives `{"scaleFactor": 2.0, "size":
         // {"width": 1600, "height": 1200}}`.
         return Json{{"scaleFactor", e.geometry.scale_factor}, {"size", size(e.geometry)}};
     },
     false},
    {platform::WindowEventKind::theme_changed, "bridge://theme-changed",
     [](const platform::WindowEvent& e) { return Json(e.theme); }, false},
    {platform::WindowEventKind::drag_enter, "bridge://drag-enter",
     [](const platform::WindowEvent& e) { return Json{{"paths", e.paths}, {"position", position(e)}}; }, true},
    {platform::WindowEventKind::drag_over, "bridge://drag-over",
     [](const platform::WindowEvent& e) { return Json{{"position", position(e)}}; }, true},
    {platform::WindowEventKind::drag_drop, "bridge://drag-drop",
     [](const platform::WindowEvent& e) { return Json{{"paths", e.paths}, {"position", position(e)}}; }, true},
    {platform::WindowEventKind::drag_leave, "bridge://drag-leave",
     [](const platform::WindowEvent&) { return Json(); }, true},
};

constexpr std::string_view kCloseRequested = "bridge://close-requested";

// The arguments `event` (a valid event name) and `target` (an event target).
struct EventName {
    using Value = std::string;
    Result<Value> read(const bridge::Call& call) const {
        auto name = bridge::args::text(call, "event");
        // An error from reading the text passes through unchanged; a name that breaks the
        // character rule gets the rule's wording instead.
        if (!name) return name;
        if (!is_valid_event_name(*name))
            return fail(bridge::args::invalid_args("event", call.command, std::string(kEventNameRule)));
        return name;
    }
};

struct TargetArgument {
    using Value = EventTarget;
    Result<Value> read(const bridge::Call& call) const {
        auto value = bridge::args::value(call, "target");
        if (!value) return fail(value.error());
        auto target = EventTarget::from_json(*value);
        // `from_json` sees just the value, so its message is wrapped here with the argument and
        // command names.
        if (!target) return fail(bridge::args::invalid_args("target", call.command, target.error()));
        return target;
    }
};

}  // namespace

// ------------------------------------------------------------ event targets --

Json EventTarget::to_json() const {
    const KindName& name = kind_name(kind);
    Json json{{"kind", name.name}};
    // The label is left out for kinds without one: `{"kind":"App"}`, but
    // `{"kind":"Window","label":"main"}`.
    if (name.has_label) json["label"] = label;
    return json;
}

// Checks run from the outside in and the first failure is the one reported. Names match exactly,
// so `window` in lower case is an unknown variant. A label sent with a kind that takes none is
// ignored, and the target's label stays empty.
Result<EventTarget> EventTarget::from_json(const Json& value) {
    if (!value.is_object()) return fail(bridge::args::type_mismatch(value, "an event target"));
    const auto kind = value.find("kind");
    if (kind == value.end()) return fail("missing field `kind`");
    if (!kind->is_string()) return fail(bridge::args::type_mismatch(*kind, "a string"));
    const std::string text = kind->get<std::string>();
    const auto known = std::ranges::find(kKindNames, text, &KindName::name);
    if (known == std::end(kKindNames))
        return fail("unknown variant `" + text +
                    "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
    EventTarget target{known->kind, {}};
    if (known->has_label) {
        const auto label = value.find("label");
        if (label == value.end()) return fail("missing field `label`");
        if (!label->is_string()) return fail(bridge::args::type_mismatch(*label, "a string"));
        target.label = label->get<std::string>();
    }
    return target;
}

bool is_valid_event_name(std::string_view name) { return has_only_name_characters(name); }

// Kinds are matched first, then labels. An emission to Window `main` selects AnyLabel `main` and
// Window `main`, but not Window `side` (other label), WebviewWindow `main` or App (neither is in
// its row).
bool emission_selects(const EventTarget& emission, const EventTarget& subscription) {
    if (subscription.kind == Kind::any || emission.kind == Kind::any) return true;
    const auto row = std::ranges::find(kSelectionTable, emission.kind, &SelectionRow::emission);
    if (row == kSelectionTable.end() || std::ranges::find(row->subscriptions, subscription.kind) == row->subscriptions.end())
        return false;
    // App to App has no labels to compare and matches on the kind alone.
    const bool both_labelled = kind_name(emission.kind).has_label && kind_name(subscription.kind).has_label;
    return !both_labelled || emission.label == subscription.label;
}

// `payload_json` is pasted in as an expression, so it must already be valid JSON. The page's
// function is called once with all the ids, `[3,7]` for 3 and 7; a document that has not defined
// the function ignores the event.
std::string delivery_script(const std::string& event, const std::string& payload_json,
                            const std::vector<uint32_t>& ids) {
    std::string id_list;
    for (uint32_t id : ids) {
        if (!id_list.empty()) id_list += ",";
        id_list += std::to_string(id);
    }
    return "(function () { const deliver = window['__internal_unstable_listeners_function_id__']; "
           "if (typeof deliver === 'function') { deliver({ event: " + js_string(event) +
           ", payload: " + payload_json + " }, [" + id_list + "]); } })();";
}

// ------------------------------------------------------------------ service --

struct EventService::State {
    struct Subscription {
        EventTarget target;
        // The number `listen` answers with and `unlisten` takes as `eventId`.
        uint32_t id;
    };
    using ByName = std::map<std::string, std::vector<Subscription>, std::less<>>;
    // One webview: its current document and that document's subscriptions.
    // Subscriptions never outlive the document that made them: a reloaded
    // or navigated page must neither keep holding its window's close back
    // nor hand a new (possibly remote) document what was meant for the old.
    struct Webview {
        platform::DocumentId document = 0;
        ByName by_name;
    };
    // Copies of what one script needs, so that nothing points into `webviews` once the lock is
    // released.
    struct Delivery {
        std::string webview;
        platform::DocumentId document;
        std::vector<uint32_t> ids;
    };

    // Held by reference: the platform must outlive this state, which is shared through a
    // `shared_ptr`.
    platform::Platform& platform;
    std::mutex mutex;                          // guards `webviews`
    std::map<std::string, Webview> webviews;  // by webview label

    // Whether `call` comes from its webview's current document (under the
    // lock). A call whose document was replaced, or whose window is gone,
    // is not.
    bool from_current_document(const bridge::Call& call) const {
        const auto webview = webviews.find(call.webview_label);
        // An unknown webview counts as document 0, which no committed document has as its id.
        return (webview == webviews.end() ? 0 : webview->second.document) == call.document;
    }

    // Selects under the lock, evaluates after it: one script per webview
    // with at least one selected subscription, for that webview's document
    // (only the webview `only`, when given). True when anything was sent.
    bool deliver(const std::string& event, const Json& payload, const Selector& selects,
                 const std::string* only = nullptr) {
        std::vector<Delivery> deliveries;
        {
            // The lock covers the selection alone, so platform code does not run while the mutex
            // is held. If a document is replaced after this block, `evaluate_in_document` drops
            // its script.
            std::lock_guard lock(mutex);
            for (const auto& [label, webview] : webviews) {
                if (only && label != *only) continue;
                const auto subscriptions = webview.by_name.find(event);
                if (subscriptions == webview.by_name.end()) continue;
                std::vector<uint32_t> ids;
                for (const auto& subscription : subscriptions->second)
                    if (selects(subscription.target)) ids.push_back(subscription.id);
                if (!ids.empty()) deliveries.push_back({label, webview.document, std::move(ids)});
            }
        }
        // Without a listener the payload is not serialised at all; otherwise it is serialised once
        // and shared by all the scripts.
        if (deliveries.empty()) return false;
        // Shell payloads may carry file names that are not UTF-8.
        const std::string payload_json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        for (auto& delivery : deliveries)
            platform.evaluate_in_document(delivery.webview, delivery.document,
                                          delivery_script(event, payload_json, delivery.ids));
        // Means that a script was handed to the platform, not that the page has run it.
        return true;
    }

    void drop_webview(const std::string& webview) {
        std::lock_guard lock(mutex);
        webviews.erase(webview);
    }

    void new_document(const std::string& webview, platform::DocumentId document) {
        std::lock_guard lock(mutex);
        // Replaces the whole entry, which drops the earlier document's subscriptions in the same
        // step, or creates it for a new label.
        webviews[webview] = Webview{document, {}};
    }

    // ---- commands; each answers through the call's handle ----

    void listen(bridge::Call& call) {
        auto read = bridge::args::read(call, EventName{}, TargetArgument{}, bridge::args::U32{"handler"});
        if (!read) return call.answer.reject(read.error());
        auto& [event, subscription_target, handler] = *read;

        // Relaxed order is enough because the counter only has to give distinct numbers; no other
        // data is published through it. The first id is 1.
        const uint32_t id = next_event_id.fetch_add(1, std::memory_order_relaxed);
        // Handed over before the subscription is inserted. The other way round, an emission on
        // another thread could send a delivery for this id ahead of its registration.
        platform.evaluate_in_document(call.webview_label, call.document,
                                      registration_script(event, subscription_target, id, handler));
        {
            // A listen still on its way when its document or window went is
            // not inserted: a later document or window of the label would
            // inherit it. Checked and inserted under one lock, so a commit
            // cannot come in between.
            std::lock_guard lock(mutex);
            // The target is moved from here, so the registration script must already have been
            // built from it.
            if (from_current_document(call))
                webviews[call.webview_label].by_name[event].push_back({std::move(subscription_target), id});
        }
        // The id is answered even when nothing was inserted.
        call.answer.resolve(id);
    }

    // Only the calling document's own subscriptions can be removed.
    void unlisten(bridge::Call& call) {
        auto read = bridge::args::read(call, EventName{}, bridge::args::U32{"eventId"});
        if (!read) return call.answer.reject(read.error());
        const auto& [event, id] = *read;
        {
            std::lock_guard lock(mutex);
            // The search starts at the calling webview, so an id that belongs to another webview
            // is not found and stays subscribed.
            if (auto webview = webviews.find(call.webview_label);
                webview != webviews.end() && from_current_document(call)) {
                ByName& by_name = webview->second.by_name;
                if (auto subscriptions = by_name.find(event); subscriptions != by_name.end()) {
                    std::erase_if(subscriptions->second, [&](const Subscription& s) { return s.id == id; });
                    // A name whose last subscription went gives up its map entry, so names no
                    // longer listened to do not pile up.
                    if (subscriptions->second.empty()) by_name.erase(subscriptions);
                }
            }
        }
        // An unknown id, or a call from a replaced document, is not an error: it gets the same
        // null answer.
        call.answer.resolve(nullptr);
    }

    void emit(bridge::Call& call) {
        auto read = bridge::args::read(call, EventName{}, bridge::args::OptionalAny{"payload"});
        if (!read) return call.answer.reject(read.error());
        const auto& [event, payload] = *read;
        // A missing payload is sent as null. The result of `deliver` is ignored, so emitting to
        // nobody still succeeds.
        deliver(event, payload.value_or(Json()), select_all());
        call.answer.resolve(nullptr);
    }

    void emit_to(bridge::Call& call) {
        // The order of the readers here fixes the order of the names bound below, and with it
        // which bad argument is reported first.
        auto read = bridge::args::read(call, TargetArgument{}, EventName{}, bridge::args::OptionalAny{"payload"});
        if (!read) return call.answer.reject(read.error());
        const auto& [emission_target, event, payload] = *read;
        deliver(event, payload.value_or(Json()), select_target(emission_target));
        call.answer.resolve(nullptr);
    }
};

EventService::EventService(platform::Platform& platform)
    : state_(std::make_shared<State>(platform)) {}

EventService::~EventService() = default;

bool EventService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    // The commands are marked for worker threads while window callbacks come on the event-loop
    // thread, so a new command must take the mutex before it touches `webviews`.
    static constexpr bridge::Command<State> kCommands[] = {
        {"listen", RunsOn::worker, &State::listen},
        {"unlisten", RunsOn::worker, &State::unlisten},
        {"emit", RunsOn::worker, &State::emit},
        {"emit_to", RunsOn::worker, &State::emit_to},
    };
    // Passes the shared pointer itself, not a reference to the state.
    return bridge::dispatch_command(state_->platform, kCommands, state_, call);
}

void EventService::emit(const std::string& event, const Json& payload) {
    state_->deliver(event, payload, select_all());
}

void EventService::emit_to(const EventTarget& target, const std::string& event, const Json& payload) {
    state_->deliver(event, payload, select_target(target));
}

// Limits delivery to one webview and ignores the targets of its subscriptions. False tells the
// caller that nothing there listens to the event.
bool EventService::emit_to_webview(const std::string& webview, const std::string& event, const Json& payload) {
    return state_->deliver(event, payload, select_all(), &webview);
}

void EventService::on_window_created(const std::string& label) {
    const Json payload{{"label", label}};
    // Both events carry the same label, since a window and its webview share it, and go to
    // subscriptions of any target.
    emit("bridge://window-created", payload);
    emit("bridge://webview-created", payload);
}

void EventService::on_window_event(const std::string& label, const platform::WindowEvent& event) {
    const auto row = std::ranges::find(kWindowEvents, event.kind, &WindowEventRow::kind);
    if (row == std::end(kWindowEvents)) return;  // close requests go through hold_close
    const std::string name(row->name);
    // A drop on `main` reaches Window, Webview, WebviewWindow and AnyLabel subscriptions for
    // `main`; a resize reaches just the Window and WebviewWindow ones. "Any" gets both.
    if (row->any_label)
        emit_to({Kind::any_label, label}, name, row->payload(event));
    else
        state_->deliver(name, row->payload(event), select_window(label));
}

void EventService::on_webview_destroyed(const std::string& label) { state_->drop_webview(label); }

// Until this has run for a new document, its listens are not stored, because its id does not match
// the recorded one.
void EventService::on_document_committed(const std::string& label, platform::DocumentId document) {
    state_->new_document(label, document);
}

// A close is held when a subscription to the close event names this window as "Window" or
// "WebviewWindow". An "Any" subscription does not hold it, though it receives the event once
// another one does.
bool EventService::hold_close(const std::string& label) {
    bool held = false;
    {
        std::lock_guard lock(state_->mutex);
        // Goes through all webviews, because a page in one window may listen for the close of
        // another: the target's label counts, not that of the webview.
        for (const auto& [webview, state] : state_->webviews) {
            const auto subscriptions = state.by_name.find(kCloseRequested);
            if (subscriptions == state.by_name.end()) continue;
            held = std::ranges::any_of(subscriptions->second, [&](const State::Subscription& s) {
                return (s.target.kind == Kind::window || s.target.kind == Kind::webview_window) &&
                       s.target.label == label;
            });
            // Needed for the result: the next webview with close subscriptions would overwrite
            // `held`.
            if (held) break;
        }
    }
    // Must come after the block above, since `deliver` locks the same mutex, which is not
    // recursive.
    if (held) state_->deliver(std::string(kCloseRequested), Json(), select_window(label));
    return held;
}

}  // namespace kavro::services
