# cmake -DNM=nm -DBINARY=<executable> -P check_exports.cmake
# Fails when the executable lends the libraries it loads functions of its own:
# the shell's code, or its copies of the standard library's shared-pointer
# functions, which JavaScriptCore and spdlog also carry and would then run
# instead of theirs.
execute_process(COMMAND "${NM}" -DC --defined-only "${BINARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the dynamic symbols of ${BINARY}")
endif()
string(REGEX MATCHALL "[^\n]* [TWi] (kavro::|std::_Sp_counted)[^\n]*" lent "${symbols}")
if(lent)
  list(JOIN lent "\n" lines)
  message(FATAL_ERROR "${BINARY} exports functions the libraries it loads would run:\n${lines}")
endif()
