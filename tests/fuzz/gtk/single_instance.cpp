// Feeds the one-instance name's org.freedesktop.Application methods with
// every argument their types allow (what any program on the session bus may
// send). Activate and Open are read (Open's links in the caller's order, the
// startup id from the platform data's "desktop-startup-id" when it is a
// string), every other method is refused. The input: a byte choosing the
// method, then its arguments in GVariant's serialised form.
#include "platform/gtk/gtk_single_instance.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/gtk/bus_message.h"

namespace {

using namespace kavro::platform::gtk;
using kavro::fuzz::shown;

struct Method {
    const char* name;
    const char* in;
};
constexpr Method kMethods[] = {
    {"Activate", "(a{sv})"}, {"Open", "(asa{sv})"}, {"ActivateAction", "(sava{sv})"}, {"Quit", "()"}};

// The first entry under the key decides, as a dictionary lookup does.
std::string startup_id_of(GVariant* platform_data) {
    for (size_t i = 0; i < g_variant_n_children(platform_data); ++i) {
        const char* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get_child(platform_data, i, "{&sv}", &key, &value);
        GVariantPtr owned(value);
        if (std::string_view(key) != "desktop-startup-id") continue;
        return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const Method& method = kMethods[input.byte() % std::size(kMethods)];
    const std::string_view serialised = input.rest();
    const GVariantPtr parameters = kavro::fuzz::bus_arguments(method.in, serialised);
    if (!parameters) return 0;  // GDBus would not deliver it
    const ApplicationCall call = read_application_call(method.name, parameters.get());

    const std::string_view name = method.name;
    if (name != "Activate" && name != "Open") {
        KAVRO_FUZZ_CHECK(call.kind == ApplicationCall::Kind::not_supported, "only Activate and Open are offered");
        return 0;
    }
    const bool open = name == "Open";
    KAVRO_FUZZ_CHECK(call.kind == (open ? ApplicationCall::Kind::open : ApplicationCall::Kind::activate),
                     "the call is what its method says");
    GVariantPtr platform_data(g_variant_get_child_value(parameters.get(), open ? 1 : 0));
    const std::string expected_id = startup_id_of(platform_data.get());
    KAVRO_FUZZ_CHECK(call.startup_id == expected_id, "startup id " + shown(call.startup_id) + ", not " + shown(expected_id));
    if (!open) {
        KAVRO_FUZZ_CHECK(call.links.empty(), "Activate opens no link");
        return 0;
    }
    GVariantPtr uris(g_variant_get_child_value(parameters.get(), 0));
    KAVRO_FUZZ_CHECK(call.links.size() == g_variant_n_children(uris.get()), "every link, once");
    for (size_t i = 0; i < call.links.size(); ++i) {
        GVariantPtr uri(g_variant_get_child_value(uris.get(), i));
        KAVRO_FUZZ_CHECK(call.links[i] == g_variant_get_string(uri.get(), nullptr), "the links in the caller's order");
    }
    return 0;
}
