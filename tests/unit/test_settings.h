// The build settings every unit test runs with.
#include <span>

#include "config/app_config.h"
#include "services/registry.h"

namespace kavro::config {

const BuildSettings& build_settings() {
    static const BuildSettings settings{
        .base_url = "https://app.kavro.test",
        .secondary_origin = "https://api.kavro.test",
        .app_identifier = "test.kavro.desktop",
        .authors = "Kavro Test <test@kavro.test>",
        .supabase_hosts = "https://*.supabase.co",
        .supabase_realtime_hosts = "wss://*.supabase.co",
        .google_apis_hosts = "https://*.googleapis.com",
        .google_static_hosts = "https://*.gstatic.com",
        .google_fonts_css_host = "https://fonts.googleapis.com",
        .google_fonts_files_host = "https://fonts.gstatic.com",
        .maptiler_host = "https://api.maptiler.com",
    };
    return settings;
}

std::span<const EmbeddedDocument> embedded_documents() {
    static const EmbeddedDocument table[] = {
        {"app/index.html", "<!doctype html><title>app</title>"},
        {"style.css", "body{}"},
        {"docs.html", "<!doctype html><title>docs</title>"},
    };
    return table;
}

}  // namespace kavro::config

namespace kavro::services {

std::vector<std::unique_ptr<Service>> executable_services() { return {}; }

}  // namespace kavro::services
