# kavro_add_shell(<name> [BASE_URL u] [SECONDARY_ORIGIN o] [APP_IDENTIFIER id]
#                 [EMBED_DIR dir] [CONSOLE_TO_STDOUT ON|OFF] [CAPABILITY_FILE f]
#                 [PAGE_LOAD_TIMEOUT seconds] [URL_SCHEME scheme] [DEVTOOLS ON|OFF]
#                 [TEST_TRUST_CERT pem] [SERVICES <factory> <library>])
# Adds an executable of the shell built with its own settings; whatever is not
# given comes from the KAVRO_* cache variables. Only the executable's main is
# compiled per executable (src/main/main.cpp.in: its settings, its table of
# embedded documents and its services, handed to run()); the rest is shared.
function(kavro_add_shell name)
  cmake_parse_arguments(S "" "BASE_URL;SECONDARY_ORIGIN;APP_IDENTIFIER;EMBED_DIR;CONSOLE_TO_STDOUT;CAPABILITY_FILE;TEST_TRUST_CERT;PAGE_LOAD_TIMEOUT;URL_SCHEME;DEVTOOLS" "SERVICES" ${ARGN})
  foreach(key BASE_URL SECONDARY_ORIGIN APP_IDENTIFIER EMBED_DIR CONSOLE_TO_STDOUT CAPABILITY_FILE TEST_TRUST_CERT PAGE_LOAD_TIMEOUT URL_SCHEME DEVTOOLS)
    if(NOT DEFINED S_${key})
      set(S_${key} "${KAVRO_${key}}")
    endif()
  endforeach()
  if(S_CONSOLE_TO_STDOUT)
    set(S_CONSOLE_TO_STDOUT true)
  else()
    set(S_CONSOLE_TO_STDOUT false)
  endif()
  if(S_DEVTOOLS)
    set(S_DEVTOOLS true)
  else()
    set(S_DEVTOOLS false)
  endif()

  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${name}_main")
  add_executable(${name})

  # Extra grants: the file's bytes, or nothing.
  set(HAS_CAPABILITY_FILE 0)
  if(S_CAPABILITY_FILE)
    string(MAKE_C_IDENTIFIER "kavro_capability_file_${name}" sym)
    kavro_embed(${name} ${sym} "${S_CAPABILITY_FILE}")
    set(CAPABILITY_EXPR "std::string(${sym}, ${sym}_end)")
    set(CAPABILITY_DECL "extern \"C\" const char ${sym}[], ${sym}_end[];")
  else()
    set(CAPABILITY_EXPR "std::string()")
    set(CAPABILITY_DECL "")
  endif()

  # The shell's own documents.
  set(DOC_DECLS "")
  set(DOC_ROWS "")
  if(S_EMBED_DIR)
    get_filename_component(S_EMBED_DIR "${S_EMBED_DIR}" ABSOLUTE)
    file(GLOB_RECURSE docs CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${S_EMBED_DIR}" "${S_EMBED_DIR}/*")
    list(SORT docs)
    set(i 0)
    foreach(doc IN LISTS docs)
      set(sym "kavro_doc_${name}_${i}")
      string(MAKE_C_IDENTIFIER "${sym}" sym)
      kavro_embed(${name} ${sym} "${S_EMBED_DIR}/${doc}")
      string(APPEND DOC_DECLS "extern \"C\" const char ${sym}[], ${sym}_end[];\n")
      string(APPEND DOC_ROWS "    {R\"kavro(${doc})kavro\", std::string_view(${sym}, static_cast<size_t>(${sym}_end - ${sym}))},\n")
      math(EXPR i "${i} + 1")
    endforeach()
  endif()
  if(DOC_ROWS STREQUAL "")
    set(DOC_TABLE "static const std::span<const EmbeddedDocument> table;\n    return table;")
  else()
    set(DOC_TABLE "static const EmbeddedDocument table[] = {\n${DOC_ROWS}    };\n    return table;")
  endif()

  # Services of this executable only: a factory function and its library.
  if(S_SERVICES)
    list(GET S_SERVICES 0 SERVICES_FACTORY)
    list(GET S_SERVICES 1 SERVICES_LIBRARY)
    set(SERVICES_DECL "namespace kavro::services { std::vector<std::unique_ptr<bridge::Service>> ${SERVICES_FACTORY}(); }")
    set(SERVICES_EXPR "kavro::services::${SERVICES_FACTORY}()")
  else()
    set(SERVICES_DECL "")
    set(SERVICES_EXPR "{}")
  endif()

  configure_file("${PROJECT_SOURCE_DIR}/src/main/main.cpp.in" "${gen}/main.cpp" @ONLY)
  target_sources(${name} PRIVATE "${gen}/main.cpp")
  target_link_libraries(${name} PRIVATE kavro_desktop_lib ${SERVICES_LIBRARY})
endfunction()
