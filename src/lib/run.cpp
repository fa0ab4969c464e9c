#include "src/lib/run.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "platform/gtk/gtk_platform.h"
#include "services/fs/base_dirs.h"
#include "src/lib/app.h"

namespace kavro {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr std::string_view kContextThreadName = "generated context creation";
// The kernel keeps 15 bytes of a thread's name and refuses a longer one, so
// the thread is named with the prefix that tools would show.
constexpr size_t kThreadNameBytes = 15;

[[noreturn]] void fatal_stop(const std::string& message, int status) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // Nothing is written on this path: no exit handlers, no state file.
    _exit(status);
}

struct ContextJob {
    const config::BuildSettings& settings;
    Result<std::shared_ptr<const config::AppContext>> context = fail("not built");
};

void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    const std::string name(kContextThreadName.substr(0, kThreadNameBytes));
    pthread_setname_np(pthread_self(), name.c_str());
    job->context = config::build_context(job->settings);
    return nullptr;
}

// Builds the application context on a short-lived thread of its own, with a
// large stack, and waits for it.
std::shared_ptr<const config::AppContext> build_context_or_exit(const config::BuildSettings& settings) {
    ContextJob job{settings};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (started != 0)
        fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started), 101);
    pthread_join(thread, nullptr);
    if (!job.context)
        fatal_stop("generated context failed during creation: " + job.context.error(), 101);
    return *job.context;
}

// The Downloads folder, read once like the file-system service's folders:
// the user-dirs file may lie where pages can write, and must not move
// downloads while the shell runs.
std::string downloads_folder(const config::AppContext& context) {
    auto folder = services::fs::resolve_base_directory(
        services::fs::kDownloadDirectory, services::fs::system_sources(context.identifier, "linux"));
    return folder ? *folder : std::string();
}

// What the desktop back end takes of the application context.
platform::gtk::Options back_end_options(const config::AppContext& context) {
    return {.product_name = context.product_name,
            .version_text = context.version_text,
            .identifier = context.identifier,
            .base_url = context.base_url,
            .main_window = main_window_spec(context),
            .window_icon = {context.window_icon.width, context.window_icon.height, context.window_icon.rgba},
            .page_load_timeout = context.page_load_timeout,
            .console_to_stdout = context.console_to_stdout,
            .test_trusted_certificate = context.test_trusted_certificate,
            .downloads_folder = downloads_folder(context)};
}

}  // namespace

void run(Launch launch) {
    // A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, as
    // one on a full disk fails with ENOSPC, and is answered like it: the
    // default action of SIGXFSZ would end the shell on the spot, its state
    // unsaved and a half-written file left beside the one it replaces. Set
    // before any thread or web process starts, which all inherit it.
    std::signal(SIGXFSZ, SIG_IGN);
    auto context = build_context_or_exit(launch.settings);
    auto started = platform::gtk::create_platform(back_end_options(*context));
    if (!started) fatal_stop("error while running Kavro Desktop: " + started.error(), 1);
    // The instance already running took over this launch.
    if (std::holds_alternative<platform::gtk::HandedOver>(*started)) _exit(0);
    auto& platform = std::get<std::unique_ptr<platform::Platform>>(*started);

    std::string invoke_key;
    try {
        invoke_key = bridge::generate_invoke_key();
    } catch (const std::exception& failure) {
        fatal_stop(std::string("error while running Kavro Desktop: ") + failure.what(), 1);
    }
    auto app = std::make_unique<Application>(*platform, context, std::move(invoke_key),
                                             [](const std::string& message) { fatal_stop(message, 1); },
                                             launch.documents, std::move(launch.services));
    const int status = app->run();
    std::fflush(stdout);
    // Windows, web views and their processes go with the process.
    _exit(status);
}

}  // namespace kavro
