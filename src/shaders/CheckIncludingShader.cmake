# Checks a GLSL source that includes other texts: includes that are not beside it read as empty
# (as the program registry serves them), the source is preprocessed with them, and the result is
# validated for its stage.
#   -DQV_VALIDATOR=<glslangValidator> -DQV_STAGE=<vert|frag> -DQV_SOURCE=<file> -DQV_WORK=<scratch folder>
file(READ "${QV_SOURCE}" _text)
get_filename_component(_dir "${QV_SOURCE}" DIRECTORY)
file(REMOVE_RECURSE "${QV_WORK}")
file(MAKE_DIRECTORY "${QV_WORK}/include")
string(REGEX MATCHALL "#include \"[^\"]+\"" _includes "${_text}")
foreach(_line IN LISTS _includes)
  string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" _name "${_line}")
  if(NOT EXISTS "${_dir}/${_name}")
    file(WRITE "${QV_WORK}/include/${_name}" "\n")
  endif()
endforeach()
execute_process(COMMAND "${QV_VALIDATOR}" -E -S ${QV_STAGE} "-I${QV_WORK}/include" "${QV_SOURCE}"
                OUTPUT_FILE "${QV_WORK}/preprocessed.glsl" ERROR_VARIABLE _error RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${QV_SOURCE}: preprocessing failed\n${_error}")
endif()
execute_process(COMMAND "${QV_VALIDATOR}" -S ${QV_STAGE} "${QV_WORK}/preprocessed.glsl"
                OUTPUT_VARIABLE _out ERROR_VARIABLE _error RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${QV_SOURCE}: ${_out}${_error}")
endif()
