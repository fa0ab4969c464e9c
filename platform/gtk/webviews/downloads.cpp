#include "platform/gtk/webviews/downloads.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <optional>

#include "platform/gtk/gtk_launch.h"
#include "support/download_file.h"

namespace kavro::platform::gtk {
namespace {

// A download still running after this long shows its progress, updated as
// often.
constexpr guint kProgressAfterMs = 1000;

constexpr const char* kOpenAction = "open";
constexpr const char* kShowInFolderAction = "show-in-folder";

// One notification per download, updated in place: a later text waits for
// the id of the one before, so that it replaces it instead of adding one.
class NotificationSlot : public std::enable_shared_from_this<NotificationSlot> {
public:
    explicit NotificationSlot(Notifications& notifications) : notifications_(notifications) {}

    // Only the latest waiting text is kept. If A is in flight when B and then C arrive, C
    // overwrites B; when A is answered with id 7, C is shown replacing 7.
    void show(NotificationSpec spec, NotificationHandlers handlers) {
        if (in_flight_) {
            queued_.emplace(std::move(spec), std::move(handlers));
            return;
        }
        in_flight_ = true;
        spec.replaces = id_;
        // The service's answer comes while `notifications_` lives (its
        // callbacks end with it), and the slot rides along.
        notifications_.show(spec, std::move(handlers), [self = shared_from_this()](uint32_t id) {
            // An answer of 0 leaves the earlier id in place, so later texts still aim at that
            // notification.
            if (id != 0) self->id_ = id;
            self->in_flight_ = false;
            if (!self->queued_) return;
            auto [spec, handlers] = std::move(*self->queued_);
            // Moving the contents out leaves the optional engaged; without the reset the next
            // answer would show an emptied text again.
            self->queued_.reset();
            self->show(std::move(spec), std::move(handlers));
        });
    }

private:
    Notifications& notifications_;
    uint32_t id_ = 0;
    bool in_flight_ = false;
    std::optional<std::pair<NotificationSpec, NotificationHandlers>> queued_;
};

std::string base_name(const std::string& path) {
    GText name(g_path_get_basename(path.c_str()));
    return name.get();
}

std::string size_text(guint64 bytes) {
    GText text(g_format_size(bytes));
    return text.get();
}

void open_with_desktop(const std::string& path) {
    if (auto started = start_detached_program({"xdg-open", path}); !started)
        g_message("cannot open %s: %s", path.c_str(), started.error().c_str());
}

// Shows the file selected in the desktop's file manager, or opens its folder
// when no file manager answers for that.
void show_in_folder(const std::string& path, SessionBus* session_bus) {
    GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    GDBusConnection* bus = session_bus ? session_bus->connection() : nullptr;
    if (!bus || !uri) {
        open_with_desktop(GText(g_path_get_dirname(path.c_str())).get());
        return;
    }
    const char* uris[] = {uri.get(), nullptr};
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
            GErrorPtr error;
            GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
            if (!reply) open_with_desktop(*folder);
        },
        new std::string(GText(g_path_get_dirname(path.c_str())).get()));
}

}  // namespace

// Lives from "download-started" until `end` or the destruction of its owner. It stays at one heap
// address, which the progress timer relies on.
struct Downloads::Transfer {
    Downloads* owner = nullptr;
    GObjectPtr<WebKitDownload> download;
    std::string name;  // the safe name
    std::optional<download_file::PartialFile> partial;
    // The first reason recorded; once set, the download counts as failed even if a partial file
    // exists.
    std::optional<std::string> failure;
    guint progress_timer = 0;
    std::shared_ptr<NotificationSlot> notification;

    // The timer holds a bare pointer to this object and never stops by itself, so it has to be
    // removed here.
    ~Transfer() {
        if (progress_timer) g_source_remove(progress_timer);
        g_signal_handlers_disconnect_by_data(download.get(), owner);
    }
};

Downloads::Downloads(WebKitWebContext* context, std::string folder, Notifications& notifications, SessionBus* bus)
    : context_(GObjectPtr<WebKitWebContext>::add_ref(context)), folder_(std::move(folder)),
      notifications_(notifications), bus_(bus) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

Downloads::~Downloads() {
    g_signal_handlers_disconnect_by_data(context_.get(), this);
    // Downloads still running stop here; what they wrote goes with them.
    auto transfers = std::move(transfers_);
    for (auto& [download, transfer] : transfers) {
        // Disconnected before cancelling, so that the cancellation's own signals do not reach an
        // object being destroyed.
        g_signal_handlers_disconnect_by_data(download, this);
        webkit_download_cancel(download);
        if (transfer->partial) download_file::discard(*transfer->partial);
    }
}

Downloads::Transfer* Downloads::find(WebKitDownload* download) {
    auto it = transfers_.find(download);
    return it == transfers_.end() ? nullptr : it->second.get();
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& self = *static_cast<Downloads*>(data);
    auto transfer = std::make_unique<Transfer>();
    transfer->owner = &self;
    transfer->download = GObjectPtr<WebKitDownload>::add_ref(download);
    transfer->name = download_file::kFallbackName;  // until the response suggests one
    transfer->notification = std::make_shared<NotificationSlot>(self.notifications_);
    // Stored before the signals are connected, since their handlers find the transfer through this
    // map.
    self.transfers_[download] = std::move(transfer);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), &self);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), &self);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), &self);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& self = *static_cast<Downloads*>(data);
    Transfer* transfer = self.find(download);
    if (!transfer) return FALSE;
    transfer->name = download_file::safe_name(suggested ? suggested : "");
    // Stands as the error when no folder is set; otherwise the result of creating the file
    // replaces it.
    Result<download_file::PartialFile> partial = fail("the Downloads folder is unknown");
    if (!self.folder_.empty()) {
        // The folder may not exist yet on a fresh account.
        g_mkdir_with_parents(self.folder_.c_str(), 0700);
        partial = download_file::create_partial(self.folder_, transfer->name);
    }
    if (!partial) {
        g_message("download of %s refused: %s", transfer->name.c_str(), partial.error().c_str());
        // Set before the cancel, whose "failed" signal would otherwise record its own message in
        // place of this reason.
        transfer->failure = partial.error();
        webkit_download_cancel(download);
        return TRUE;
    }
    transfer->partial = *partial;
    GText uri(g_filename_to_uri(partial->partial_path.c_str(), nullptr, nullptr));
    // The engine writes the partial file this download created for itself
    // (empty, exclusively ours); no other file is ever replaced.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    // Started only once there is a destination. A download that ends within the first interval
    // shows just its outcome.
    transfer->progress_timer = g_timeout_add(kProgressAfterMs, on_progress_tick, transfer);
    return TRUE;
}

gboolean Downloads::on_progress_tick(gpointer data) {
    auto& transfer = *static_cast<Transfer*>(data);
    transfer.owner->show_progress(transfer);
    return G_SOURCE_CONTINUE;
}

void Downloads::show_progress(Transfer& transfer) {
    WebKitDownload* download = transfer.download.get();
    const guint64 received = webkit_download_get_received_data_length(download);
    guint64 total = 0;
    if (WebKitURIResponse* response = webkit_download_get_response(download))
        total = webkit_uri_response_get_content_length(response);
    NotificationSpec spec;
    spec.summary = "Downloading " + transfer.name;
    spec.body = total ? size_text(received) + " of " + size_text(total) : size_text(received);
    spec.category = "transfer";
    spec.transient = true;
    // 300 of 400 bytes gives 75. The cap matters when more arrives than was announced: 600 of 400
    // would give 150 and shows 100. With no announced length there is no percentage and no
    // division by zero.
    if (total) spec.progress = static_cast<int>(std::min<guint64>(100, received * 100 / total));
    transfer.notification->show(std::move(spec), {});
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
    Transfer* transfer = static_cast<Downloads*>(data)->find(download);
    if (!transfer || transfer->failure) return;
    // The engine ends a download whose file it cannot write (a full disk, a
    // file-size limit, the folder gone) as if it had been cancelled, and its
    // text says so. The shell itself cancels only a download it has given a
    // reason for already, and nobody else can: the user is told what went
    // wrong instead.
    if (error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) {
        transfer->failure = "the file could not be written in " + transfer->owner->folder_;
        return;
    }
    transfer->failure = error ? error->message : "the download failed";
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
    static_cast<Downloads*>(data)->end(download);
}

void Downloads::end(WebKitDownload* download) {
    auto it = transfers_.find(download);
    if (it == transfers_.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    transfers_.erase(it);

    std::optional<std::string> failure = transfer->failure;
    std::string final_path;
    if (!failure && transfer->partial) {
        auto completed = download_file::complete(*transfer->partial, folder_, transfer->name);
        if (completed) final_path = *completed;
        else failure = completed.error();
    } else if (!failure) {
        failure = "the download has no destination";
    }

    NotificationSpec spec;
    NotificationHandlers handlers;
    if (failure) {
        // Nothing of a download that did not complete stays behind.
        if (transfer->partial) download_file::discard(*transfer->partial);
        g_message("download of %s failed: %s", transfer->name.c_str(), failure->c_str());
        spec.summary = "Download failed";
        spec.body = transfer->name + ": " + *failure;
        spec.category = "transfer.error";
    } else {
        spec.summary = "Download complete";
        spec.body = base_name(final_path);
        spec.category = "transfer.complete";
        spec.actions = {{kOpenAction, "Open"}, {kShowInFolderAction, "Show in Folder"}};
        handlers.on_action = [final_path, bus = bus_](const std::string& action) {
            if (action == kOpenAction) open_with_desktop(final_path);
            else if (action == kShowInFolderAction) show_in_folder(final_path, bus);
        };
    }
    transfer->notification->show(std::move(spec), std::move(handlers));
}

}  // namespace kavro::platform::gtk
