# Dropping files onto a shell window: a small GTK program is the drag source
# and xdotool moves the pointer.
find_program(XDOTOOL xdotool REQUIRED)
pkg_check_modules(DRAG_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(kavro-e2e-drag-source drag_source.c)
target_link_libraries(kavro-e2e-drag-source PRIVATE PkgConfig::DRAG_GTK)

list(APPEND e2e_env "KAVRO_E2E_DRAG_SOURCE=$<TARGET_FILE:kavro-e2e-drag-source>")

kavro_e2e_test(drop.test.js 120)
