/*
 * Turns the options of an open or save call into the spec of a file picker, and the picked entries
 * into the JSON the page gets back. read_picker_request checks that the options are a record and
 * hands them to read_options, which pulls members through an OptionsReader and stops at the first
 * fault. Inner functions return the bare detail of a fault, and read_picker_request wraps it with
 * the command and argument name. The request keeps `multiple` for picked_answer, which needs it to
 * choose between one path and an array.
 */
#include "services/dialog/picker.h"

#include <filesystem>
#include <span>
#include <system_error>

#include "bridge/args.h"
#include "services/dialog/readable.h"

namespace kavro::services::dialog {

namespace {

using platform::PickerKind;

// Reading one member of the options record; the detail text of a fault,
// which the caller wraps as an argument error of `options`.
class OptionsReader {
public:
    explicit OptionsReader(const Json& options) : options_(options) {}

    // A missing member and a null one both give nullptr, so a page may send null for an option it
    // leaves out. The pointer refers into the options record and must not outlive it.
    const Json* find(const char* key) const {
        auto it = options_.find(key);
        return it == options_.end() || it->is_null() ? nullptr : &*it;
    }

    // Two layers answer here: the Result fails on a wrong type, while an empty optional inside a
    // good Result means the option was not given. Callers have to test the outer one before they
    // look inside.
    Result<std::optional<std::string>> text(const char* key) const {
        const Json* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) return fail(bridge::args::type_mismatch(*value, "a string"));
        return value->get<std::string>();
    }

    Result<std::optional<bool>> boolean(const char* key) const {
        const Json* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) return fail(bridge::args::type_mismatch(*value, "a boolean"));
        return value->get<bool>();
    }

    // A text that must be one of `variants`; checked and then not used.
    Result<> variant(const char* key, std::span<const std::string_view> variants) const {
        auto value = text(key);
        if (!value) return fail(std::move(value.error()));
        if (!*value) return {};
        std::string expected;
        for (std::string_view variant : variants) {
            if (**value == variant) return {};
            expected += (expected.empty() ? "`" : ", `") + std::string(variant) + "`";
        }
        return fail("unknown variant `" + **value + "`, expected one of " + expected);
    }

    Result<std::vector<platform::FileFilter>> filters() const {
        std::vector<platform::FileFilter> out;
        const Json* value = find("filters");
        if (!value) return out;
        if (!value->is_array()) return fail(bridge::args::type_mismatch(*value, "a sequence"));
        // Entries keep the page's order, and one bad entry fails the whole list. Unlike the
        // options themselves, `name` and `extensions` are required, and a null in either is a type
        // mismatch, not an absence, because these lookups do not go through find.
        for (const Json& entry : *value) {
            if (!entry.is_object()) return fail(bridge::args::type_mismatch(entry, "struct DialogFilter"));
            platform::FileFilter filter;
            auto name = entry.find("name");
            if (name == entry.end()) return fail(std::string("missing field `name`"));
            if (!name->is_string()) return fail(bridge::args::type_mismatch(*name, "a string"));
            filter.name = readable(name->get<std::string>(), kLabelChars);
            auto extensions = entry.find("extensions");
            if (extensions == entry.end()) return fail(std::string("missing field `extensions`"));
            if (!extensions->is_array()) return fail(bridge::args::type_mismatch(*extensions, "a sequence"));
            for (const Json& extension : *extensions) {
                if (!extension.is_string()) return fail(bridge::args::type_mismatch(extension, "a string"));
                filter.extensions.push_back(extension.get<std::string>());
            }
            out.push_back(std::move(filter));
        }
        return out;
    }

private:
    const Json& options_;
};

constexpr std::string_view kPickerModes[] = {"document", "media", "image", "video"};
constexpr std::string_view kFileAccessModes[] = {"copy", "scoped"};

PickerKind open_kind(bool folders, bool multiple) {
    if (folders) return multiple ? PickerKind::open_folders : PickerKind::open_folder;
    return multiple ? PickerKind::open_files : PickerKind::open_file;
}

// Reads every option; the first fault is returned as its detail text.
Result<PickerRequest> read_options(const Json& options, bool save) {
    PickerRequest request;
    platform::FilePickerSpec& picker = request.picker;
    OptionsReader reader(options);

    auto title = reader.text("title");
    if (!title) return fail(std::move(title.error()));
    picker.title = readable(title->value_or(""), kTitleChars);
    auto filters = reader.filters();
    if (!filters) return fail(std::move(filters.error()));
    picker.filters = std::move(*filters);
    auto default_path = reader.text("defaultPath");
    if (!default_path) return fail(std::move(default_path.error()));
    if (*default_path) {
        StartLocation start = start_location(**default_path);
        picker.folder = std::move(start.folder);
        picker.file_name = std::move(start.file_name);
    }
    auto create_folders = reader.boolean("canCreateDirectories");
    if (!create_folders) return fail(std::move(create_folders.error()));
    // The optional is passed on as it is, so an option the page left out stays distinct from an
    // explicit false.
    picker.can_create_folders = *create_folders;

    // A save takes none of the options below, so they are not even type-checked: a save call with
    // `multiple` set to a string still succeeds.
    if (save) {
        picker.kind = PickerKind::save_file;
        return request;
    }
    auto multiple = reader.boolean("multiple");
    if (!multiple) return fail(std::move(multiple.error()));
    auto folders = reader.boolean("directory");
    if (!folders) return fail(std::move(folders.error()));
    auto recursive = reader.boolean("recursive");
    if (!recursive) return fail(std::move(recursive.error()));
    if (auto mode = reader.variant("pickerMode", kPickerModes); !mode) return fail(std::move(mode.error()));
    if (auto mode = reader.variant("fileAccessMode", kFileAccessModes); !mode) return fail(std::move(mode.error()));
    request.multiple = multiple->value_or(false);
    request.recursive = recursive->value_or(false);
    picker.kind = open_kind(folders->value_or(false), request.multiple);
    return request;
}

}  // namespace

Result<PickerRequest> read_picker_request(const bridge::Call& call) {
    auto options = bridge::args::value(call, "options");
    if (!options) return fail(std::move(options.error()));
    if (!options->is_object())
        return fail(bridge::args::invalid_args("options", call.command,
                                               bridge::args::type_mismatch(*options, "struct DialogOptions")));
    auto request = read_options(*options, call.command == "save");
    if (!request) return fail(bridge::args::invalid_args("options", call.command, request.error()));
    request->picker.parent = call.window_label;
    return request;
}

StartLocation start_location(std::string_view default_path) {
    // Normalised by components: repeated separators and "." go, ".." stays.
    std::filesystem::path path;
    // The loop drops the empty component before a leading slash, so the root has to be put in
    // first; without it "/home/ann" would turn into the relative "home/ann".
    if (default_path.starts_with('/')) path = "/";
    size_t start = 0;
    // Each step takes the text up to the next slash. Components hold no slash, so appending one
    // never replaces the path built so far: "/home//ann/./a.txt" becomes "/home/ann/a.txt".
    while (start <= default_path.size()) {
        size_t end = default_path.find('/', start);
        if (end == std::string_view::npos) end = default_path.size();
        std::string_view component = default_path.substr(start, end - start);
        if (!component.empty() && component != ".") path /= std::string(component);
        start = end + 1;
    }

    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; either case counts
    // as not existing and is decided by its text alone.
    const auto status = std::filesystem::status(path, error);
    const bool exists = !error && std::filesystem::exists(status);
    // An existing regular file goes on to be split like a path that does not exist:
    // "/home/ann/a.txt" starts in "/home/ann" with "a.txt" proposed.
    if (exists && !std::filesystem::is_regular_file(status)) return {path.string(), ""};
    const std::filesystem::path name = path.filename();
    if (path.has_parent_path() && !name.empty() && name != "..")
        return {path.parent_path().string(), name.string()};
    if (!name.empty() && name != "..") return {"", name.string()};
    return {path.string(), ""};
}

Json picked_answer(const PickerRequest& request, const std::optional<std::vector<platform::PickedEntry>>& picked) {
    // An empty list answers null too, which also keeps front() below from being called on nothing.
    if (!picked || picked->empty()) return nullptr;
    if (!request.multiple) return picked->front().path;
    Json paths = Json::array();
    for (const platform::PickedEntry& entry : *picked) paths.push_back(entry.path);
    return paths;
}

}  // namespace kavro::services::dialog
