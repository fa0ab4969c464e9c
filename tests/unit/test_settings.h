// The build settings every unit test runs with: fixed, known values.
#pragma once

#include "config/app_config.h"

namespace kavro::testing {

// The function-local static is built on the first call, and its inline function gives all test
// sources the same constant object, so callers may hold the reference. Designated initializers
// must follow the field order of BuildSettings, or the code will not compile.
inline const config::BuildSettings& test_settings() {
    static const config::BuildSettings settings{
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

}  // namespace kavro::testing
