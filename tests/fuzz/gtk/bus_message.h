// Arguments as a peer on the session bus sends them: the fuzzer's bytes are
// the body of a D-Bus method call with the method's signature, and GDBus
// reads them as it reads every call that arrives (g_dbus_message_new_from_blob).
#pragma once

#include <gio/gio.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::fuzz {

// The header of a call whose in type is `in` (a tuple type), written by
// GDBus itself: the header of every call of that signature.
inline std::string call_header(const char* in) {
    using platform::gtk::GObjectPtr;
    auto message = GObjectPtr<GDBusMessage>::adopt(
        g_dbus_message_new_method_call(":1.1", "/MenuBar", "com.canonical.dbusmenu", "Method"));
    g_dbus_message_set_byte_order(message.get(), G_DBUS_MESSAGE_BYTE_ORDER_LITTLE_ENDIAN);
    // A body of the type's default value, which GDBus can write whatever
    // the type.
    GVariantType* type = g_variant_type_new(in);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, type);
    for (const GVariantType* item = g_variant_type_first(type); item; item = g_variant_type_next(item)) {
        // D-Bus has no empty tuple, the default content of a variant.
        if (g_variant_type_is_variant(item)) {
            g_variant_builder_add_value(&builder, g_variant_new_variant(g_variant_new_int32(0)));
            continue;
        }
        GVariant* zero = g_variant_ref_sink(g_variant_new_from_data(item, nullptr, 0, FALSE, nullptr, nullptr));
        GVariant* normal = g_variant_get_normal_form(zero);
        g_variant_builder_add_value(&builder, normal);
        g_variant_unref(normal);
        g_variant_unref(zero);
    }
    g_variant_type_free(type);
    g_dbus_message_set_body(message.get(), g_variant_builder_end(&builder));
    gsize size = 0;
    guchar* blob = g_dbus_message_to_blob(message.get(), &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
    if (!blob) return {};
    guint32 fields = 0;
    std::memcpy(&fields, blob + 12, 4);
    std::string header(reinterpret_cast<const char*>(blob), (16 + fields + 7) / 8 * 8);
    g_free(blob);
    return header;
}

// The arguments of a call whose in type is `in` and whose body is `body`,
// as GDBus reads them; null when GDBus refuses the message.
inline platform::gtk::GVariantPtr bus_arguments(const char* in, std::string_view body) {
    using platform::gtk::GObjectPtr;
    using platform::gtk::GVariantPtr;
    static std::map<std::string, std::string> headers;
    auto known = headers.find(in);
    if (known == headers.end()) known = headers.emplace(in, call_header(in)).first;
    std::string wire = known->second;
    if (wire.empty()) return GVariantPtr();
    const auto body_size = static_cast<guint32>(body.size());
    std::memcpy(wire.data() + 4, &body_size, 4);
    wire.append(body);
    GError* error = nullptr;
    auto received = GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_from_blob(
        reinterpret_cast<guchar*>(wire.data()), wire.size(), G_DBUS_CAPABILITY_FLAGS_NONE, &error));
    g_clear_error(&error);
    if (!received) return GVariantPtr();
    GVariant* arguments = g_dbus_message_get_body(received.get());
    if (!arguments) return std::string_view(in) == "()" ? GVariantPtr(g_variant_ref_sink(g_variant_new_tuple(nullptr, 0)))
                                                         : GVariantPtr();
    if (!g_variant_is_of_type(arguments, G_VARIANT_TYPE(in))) return GVariantPtr();
    return GVariantPtr(g_variant_ref(arguments));
}

}  // namespace kavro::fuzz
