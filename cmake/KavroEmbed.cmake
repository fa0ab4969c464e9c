# kavro_embed(<target> <symbol> <file>)
# Links the bytes of <file> into <target> as
#   extern "C" const char <symbol>[], <symbol>_end[];
# (a NUL follows <symbol>_end, so text files can be read as C strings too).
function(kavro_embed target symbol file)
  get_filename_component(file "${file}" ABSOLUTE)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.S")
  file(CONFIGURE OUTPUT "${asm}" CONTENT
"    .section .rodata
    .global ${symbol}
    .global ${symbol}_end
    .balign 16
${symbol}:
    .incbin \"${file}\"
${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  # Source properties belong to a directory: name the target's, or an edit
  # of <file> would not rebuild the object when the target was made elsewhere.
  set_source_files_properties("${asm}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
