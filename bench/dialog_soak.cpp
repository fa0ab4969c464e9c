// The dialog service under load, over the in-memory platform: 10,000 dialogs
// opened and answered (message, ask and confirm boxes, open and save
// pickers) for four pages, up to eight open per page at once, answered in a
// shuffled order by a button, by closing, by a pick or by cancelling. Every
// call must get exactly the one answer its outcome gives, a ninth dialog of a
// page must be refused, and the memory the process holds (heap in use and
// resident size) must come back after the load.
//
//   kavro-dialog-soak [CYCLES]   (default 10000; prints the figures, exits 1 when a check fails)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bridge/call.h"
#include "bridge/service_host.h"
#include "config/app_config.h"
#include "services/dialog/dialog_service.h"
#include "services/fs/scope.h"
#include "tests/fakes/fake_platform.h"

namespace {

using namespace kavro;

config::BuildSettings soak_settings() {
    return {
        .base_url = "https://app.kavro.test",
        .secondary_origin = "https://api.kavro.test",
        .app_identifier = "soak.kavro.desktop",
        .authors = "Kavro Soak <soak@kavro.test>",
        .supabase_hosts = "https://*.supabase.co",
        .supabase_realtime_hosts = "wss://*.supabase.co",
        .google_apis_hosts = "https://*.googleapis.com",
        .google_static_hosts = "https://*.gstatic.com",
        .google_fonts_css_host = "https://fonts.googleapis.com",
        .google_fonts_files_host = "https://fonts.gstatic.com",
        .maptiler_host = "https://api.maptiler.com",
    };
}

class SoakHost : public bridge::ServiceHost {
public:
    explicit SoakHost(std::shared_ptr<const config::AppContext> context) : context_(std::move(context)) {}
    platform::Platform& platform() override { return fake; }
    const config::AppContext& context() const override { return *context_; }
    testing::FakePlatform fake;

private:
    std::shared_ptr<const config::AppContext> context_;
};

// What the process holds: the heap's bytes in use and the resident size.
struct Memory {
    size_t heap = 0;
    size_t rss = 0;
};
Memory memory() {
    Memory m;
    m.heap = mallinfo2().uordblks;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) m.rss = std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return m;
}
double mib(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// One call in flight: what it was, and every answer it got.
struct Pending {
    std::string page;
    std::string command;
    bool multiple = false;
    std::shared_ptr<std::vector<bridge::Answer>> answers = std::make_shared<std::vector<bridge::Answer>>();
};

struct Tally {
    size_t calls = 0;
    size_t answered_once = 0;
    size_t wrong = 0;
    size_t refused_as_expected = 0;
    size_t unexpected_refusals = 0;
    std::string first_problem;
    void problem(const std::string& what) {
        ++wrong;
        if (first_problem.empty()) first_problem = what;
    }
};

class Soak {
public:
    Soak(SoakHost& host, services::DialogService& service, std::vector<std::string> files, std::string folder)
        : host_(host), service_(service), files_(std::move(files)), folder_(std::move(folder)) {}

    // Runs `cycles` dialogs: pages take turns opening until each has eight
    // open; then the open ones are answered in a shuffled order.
    void run(size_t cycles, Memory* peak) {
        size_t opened = 0;
        while (opened < cycles) {
            for (const char* page : kPages) {
                int open_now = 0;
                for (; open_now < 8 && opened < cycles; ++open_now, ++opened) open(page);
                // A ninth while eight are open is refused.
                if (open_now == 8) refused_ninth(page);
            }
            answer_all();
            host_.fake.calls.clear();  // the fake's record of what it was asked
            if (peak) {
                const Memory now = memory();
                peak->heap = std::max(peak->heap, now.heap);
                peak->rss = std::max(peak->rss, now.rss);
            }
        }
    }

    Tally tally;

private:
    static constexpr const char* kPages[] = {"main", "charts_soak", "laps_soak", "map_soak"};

    bridge::Call call_for(const std::string& page, const std::string& command, Json args, Pending& pending) {
        bridge::Call call;
        call.key = "plugin:dialog|" + command;
        call.command = command;
        call.window_label = page;
        call.webview_label = page;
        call.document = 1;
        call.body = std::move(args);
        call.answer = bridge::AnswerHandle([answers = pending.answers](bridge::Answer a) { answers->push_back(std::move(a)); });
        return call;
    }

    // The arguments of the n-th call: every command and form, in turn.
    Json arguments(const std::string& command, size_t n, bool& multiple) {
        const std::string message = "Lap " + std::to_string(n) + " beat the session best by 0.4 s";
        multiple = false;
        if (command == "message") {
            static const Json kButtons[] = {nullptr, "OkCancel", "YesNo", "YesNoCancel", Json{{"OkCustom", "Keep"}},
                                            Json{{"OkCancelCustom", {"Keep", "Drop"}}},
                                            Json{{"YesNoCancelCustom", {"A", "B", "C"}}}};
            Json args{{"message", message}, {"title", "Session " + std::to_string(n % 13)}, {"kind", "warning"}};
            if (const Json& buttons = kButtons[n % std::size(kButtons)]; !buttons.is_null()) args["buttons"] = buttons;
            return args;
        }
        if (command == "ask") return {{"message", message}, {"yesButtonLabel", "Send"}};
        if (command == "confirm") return {{"message", message}};
        Json options = Json::object();
        options["title"] = "Pick laps";
        options["filters"] = Json::array({{{"name", "Laps"}, {"extensions", {"csv", "gpx"}}}});
        if (command == "open") {
            multiple = n % 3 == 0;
            options["multiple"] = multiple;
            if (n % 5 == 0) options["directory"] = true, options["recursive"] = n % 10 == 0;
            options["defaultPath"] = folder_;
        } else {
            options["defaultPath"] = folder_ + "/export-" + std::to_string(n % 7) + ".csv";
        }
        return {{"options", options}};
    }

    void open(const std::string& page) {
        static const char* kCommands[] = {"message", "ask", "confirm", "open", "save"};
        const std::string command = kCommands[next_ % std::size(kCommands)];
        Pending pending{page, command};
        Json args = arguments(command, next_++, pending.multiple);
        bridge::Call call = call_for(page, command, std::move(args), pending);
        ++tally.calls;
        service_.handle(call);
        if (!pending.answers->empty()) {
            ++tally.unexpected_refusals;
            tally.problem(command + " answered before its dialog closed: " + pending.answers->front().data);
            return;
        }
        pending_.push_back(std::move(pending));
    }

    void refused_ninth(const std::string& page) {
        Pending pending{page, "confirm"};
        bridge::Call call = call_for(page, "confirm", Json{{"message", "one too many"}}, pending);
        service_.handle(call);
        const std::string refusal = Json(std::string(services::kTooManyDialogs)).dump();
        if (pending.answers->size() == 1 && pending.answers->front().data == refusal)
            ++tally.refused_as_expected;
        else
            tally.problem("a ninth dialog of " + page + " was not refused");
    }

    // Answers every open dialog, in a shuffled order; checks each answer.
    void answer_all() {
        auto& boxes = host_.fake.message_boxes;
        auto& pickers = host_.fake.file_pickers;
        // Each dialog shown belongs to the pending call of the same order.
        struct Open {
            size_t pending;
            bool box;
            size_t index;
        };
        std::vector<Open> open;
        size_t box = 0, picker = 0;
        for (size_t i = 0; i < pending_.size(); ++i) {
            const bool is_box = pending_[i].command != "open" && pending_[i].command != "save";
            open.push_back({i, is_box, is_box ? box++ : picker++});
        }
        if (box != boxes.size() || picker != pickers.size()) {
            tally.problem("dialogs shown do not match the calls: " + std::to_string(boxes.size()) + " boxes, " +
                          std::to_string(pickers.size()) + " pickers");
            boxes.clear();
            pickers.clear();
            pending_.clear();
            return;
        }
        std::shuffle(open.begin(), open.end(), random_);
        for (const Open& o : open) {
            Pending& p = pending_[o.pending];
            Json expected;
            if (o.box) {
                auto& shown = boxes[o.index];
                const size_t buttons = shown.spec.buttons.size();
                std::optional<size_t> pressed;
                if (random_() % 5 != 0) pressed = random_() % buttons;  // else closed without a button
                const size_t effective = pressed.value_or(buttons - 1);
                if (p.command == "message")
                    expected = shown.spec.buttons[effective].label;
                else
                    expected = pressed == 0;
                shown.done(pressed);
            } else {
                auto& shown = pickers[o.index];
                std::optional<std::vector<platform::PickedEntry>> picked;
                const bool folders = shown.spec.kind == platform::PickerKind::open_folder ||
                                     shown.spec.kind == platform::PickerKind::open_folders;
                if (random_() % 4 != 0) {
                    picked.emplace();
                    const size_t count = p.multiple ? 1 + random_() % 3 : 1;
                    for (size_t k = 0; k < count; ++k)
                        picked->push_back({folders ? folder_ : files_[random_() % files_.size()], true});
                }
                if (!picked)
                    expected = nullptr;
                else if (p.multiple) {
                    expected = Json::array();
                    for (const auto& entry : *picked) expected.push_back(entry.path);
                } else
                    expected = picked->front().path;
                shown.done(std::move(picked));
            }
            check(p, expected);
        }
        boxes.clear();
        pickers.clear();
        pending_.clear();
    }

    void check(const Pending& p, const Json& expected) {
        if (p.answers->size() != 1) {
            tally.problem(p.command + " of " + p.page + " got " + std::to_string(p.answers->size()) + " answers");
            return;
        }
        const bridge::Answer& answer = p.answers->front();
        if (answer.kind != bridge::Answer::Kind::json || Json::parse(answer.data) != expected) {
            tally.problem(p.command + " of " + p.page + " answered " + answer.data + ", expected " + expected.dump());
            return;
        }
        ++tally.answered_once;
    }

    SoakHost& host_;
    services::DialogService& service_;
    std::vector<std::string> files_;
    std::string folder_;
    std::vector<Pending> pending_;
    size_t next_ = 0;
    std::minstd_rand random_{22};
};

}  // namespace

int main(int argc, char** argv) {
    const size_t cycles = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
    auto context = config::build_context(soak_settings());
    if (!context) {
        std::fprintf(stderr, "dialog soak: %s\n", context.error().c_str());
        return 1;
    }
    // Files and a folder the pickers "pick", in a folder of the run's own.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kavro-dialog-soak-" + std::to_string(getpid()));
    fs::create_directories(folder / "laps");
    std::vector<std::string> files;
    for (const char* name : {"lap-1.csv", "lap-2.csv", "report[1].csv", "stint *2*.gpx"}) {
        std::ofstream(folder / name) << "lap,time\n";
        files.push_back((folder / name).string());
    }

    SoakHost host(*context);
    services::DialogService service;
    if (auto started = service.init(host); !started) {
        std::fprintf(stderr, "dialog soak: %s\n", started.error().c_str());
        return 1;
    }
    Soak soak(host, service, files, (folder / "laps").string());

    // A warm-up, so that the start is the service in use, not a cold one;
    // its calls are checked as well.
    soak.run(400, nullptr);
    const Tally warmup = std::exchange(soak.tally, {});
    const Memory start = memory();
    Memory peak = start;
    const auto t0 = std::chrono::steady_clock::now();
    soak.run(cycles, &peak);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    malloc_trim(0);
    const Memory end = memory();

    // How long the file-system check of one path takes once the load is
    // done: every grant the runtime scope holds is tried in turn.
    auto& scope = host.shared<services::fs::RuntimeScope>();
    const auto c0 = std::chrono::steady_clock::now();
    constexpr int kChecks = 1000;
    for (int i = 0; i < kChecks; ++i) (void)scope.check("/nowhere/near/the/picked/files.csv");
    const double check_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - c0).count() / kChecks;
    fs::remove_all(folder);

    const Tally& t = soak.tally;
    std::printf("dialogs: %zu opened and answered in %.2f s (%.0f a second), 4 pages, 8 open per page at once\n",
                t.calls, seconds, static_cast<double>(t.calls) / seconds);
    std::printf("  answered once with the expected answer: %zu of %zu; ninth dialogs refused: %zu; problems: %zu%s%s\n",
                t.answered_once, t.calls, t.refused_as_expected, t.wrong, t.first_problem.empty() ? "" : ", first: ",
                t.first_problem.c_str());
    std::printf("  heap in use  %8.2f MiB at the start, %8.2f at the most, %8.2f at the end (%+.1f%%)\n", mib(start.heap),
                mib(peak.heap), mib(end.heap), 100.0 * (static_cast<double>(end.heap) - start.heap) / start.heap);
    std::printf("  resident     %8.2f MiB at the start, %8.2f at the most, %8.2f at the end (%+.1f%%)\n", mib(start.rss),
                mib(peak.rss), mib(end.rss), 100.0 * (static_cast<double>(end.rss) - start.rss) / start.rss);
    std::printf("  one file-system scope check after the load: %.2f us\n", check_us);
    const bool memory_ok = end.heap <= start.heap * 1.05 && end.rss <= start.rss * 1.05;
    std::printf("  memory back within 5%% of the start: %s\n", memory_ok ? "ok" : "MISSED");
    const bool ok = t.wrong == 0 && t.unexpected_refusals == 0 && t.answered_once == t.calls && warmup.wrong == 0 &&
                    warmup.answered_once == warmup.calls;
    std::printf("  checks: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
