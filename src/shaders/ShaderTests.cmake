# One ctest per embedded GLSL source: glslangValidator must accept it for its stage. Included from
# tests/CMakeLists.txt, where testing is enabled.
find_program(QV_GLSLANG_VALIDATOR glslangValidator)
get_property(_qv_shader_list GLOBAL PROPERTY QV_SHADER_LIST)
get_property(_qv_shader_dir GLOBAL PROPERTY QV_SHADER_DIR)
if(NOT QV_GLSLANG_VALIDATOR)
  message(WARNING "glslangValidator not found (Debian glslang-tools): the GLSL checks are not registered")
elseif(_qv_shader_list)
  list(LENGTH _qv_shader_list _qv_n)
  math(EXPR _qv_last "${_qv_n} - 1")
  foreach(_qv_i RANGE 0 ${_qv_last} 2)
    math(EXPR _qv_j "${_qv_i} + 1")
    list(GET _qv_shader_list ${_qv_i} _qv_path)
    list(GET _qv_shader_list ${_qv_j} _qv_stage)
    file(READ "${_qv_shader_dir}/${_qv_path}" _qv_text)
    if(_qv_text MATCHES "#include")
      # glslangValidator resolves includes only when preprocessing.
      string(MAKE_C_IDENTIFIER "${_qv_path}" _qv_work)
      add_test(NAME "glslang/${_qv_path}"
               COMMAND ${CMAKE_COMMAND} -DQV_VALIDATOR=${QV_GLSLANG_VALIDATOR} -DQV_STAGE=${_qv_stage}
                       -DQV_SOURCE=${_qv_shader_dir}/${_qv_path}
                       -DQV_WORK=${CMAKE_CURRENT_BINARY_DIR}/glslang_work/${_qv_work}
                       -P "${_qv_shader_dir}/CheckIncludingShader.cmake")
    else()
      add_test(NAME "glslang/${_qv_path}"
               COMMAND "${QV_GLSLANG_VALIDATOR}" -S ${_qv_stage} "${_qv_shader_dir}/${_qv_path}")
    endif()
  endforeach()
endif()
