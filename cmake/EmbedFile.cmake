# Build-time content helpers.
#
# tarnel_embed_file(<target> <symbol> <file>)
#   Compiles <file> into <target> as a byte array:
#     namespace tarnel::embedded { extern const unsigned char <symbol>[]; extern const unsigned int <symbol>_size; }
#   The array holds the file's bytes and one NUL behind them (not counted in <symbol>_size); it is
#   regenerated whenever the file changes, so a built package can be embedded in the executable.
#
# tarnel_render_music(<output.ogg> <description.tone>)
#   Renders a tone description to WAV and encodes it to OGG Vorbis with the sound tools.
#
# tarnel_build_package(<output> <record-list> [DEPENDS <files>...])
#   Runs the pkg tool at build time to turn a record list into the package <output>; list the
#   record sources under DEPENDS so that the package is rebuilt when they change.
#
# In script mode (cmake -DTARNEL_EMBED_IN=... -DTARNEL_EMBED_OUT=... -DTARNEL_EMBED_SYMBOL=... -P
# EmbedFile.cmake) this file writes the source of one embedded file.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TARNEL_EMBED_IN)
  file(READ "${TARNEL_EMBED_IN}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated source readable and the compiler fast.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${TARNEL_EMBED_OUT}.tmp"
    "// Generated from ${TARNEL_EMBED_IN}; do not edit.\n"
    "namespace tarnel::embedded {\n"
    "extern const unsigned char ${TARNEL_EMBED_SYMBOL}[];\n"
    "extern const unsigned int ${TARNEL_EMBED_SYMBOL}_size;\n"
    "alignas(16) const unsigned char ${TARNEL_EMBED_SYMBOL}[] = {\n    ${bytes}0x00\n};\n"
    "const unsigned int ${TARNEL_EMBED_SYMBOL}_size = ${size};\n"
    "} // namespace tarnel::embedded\n")
  file(RENAME "${TARNEL_EMBED_OUT}.tmp" "${TARNEL_EMBED_OUT}")
  return()
endif()

set(TARNEL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE} CACHE INTERNAL "The embedding script")

function(tarnel_embed_file target symbol file)
  get_filename_component(input "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DTARNEL_EMBED_IN=${input} -DTARNEL_EMBED_OUT=${output}
            -DTARNEL_EMBED_SYMBOL=${symbol} -P ${TARNEL_EMBED_SCRIPT}
    DEPENDS ${input} ${TARNEL_EMBED_SCRIPT}
    COMMENT "Embedding ${file} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# A sanitizer build runs a build-time tool as the tests run: halting on the first report, with
# the suppressions of third-party leaks. Sets var to the command prefix (empty otherwise).
function(tarnel_tool_launcher var)
  set(run)
  if(TARNEL_SANITIZE)
    set(run ${CMAKE_COMMAND} -E env
        ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
        LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0)
  endif()
  set(${var} ${run} PARENT_SCOPE)
endfunction()

function(tarnel_render_music output tone)
  get_filename_component(out "${output}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(in "${tone}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem "${out}" NAME_WE)
  set(wav ${CMAKE_CURRENT_BINARY_DIR}/music-wav/${stem}.wav)
  get_filename_component(out_dir "${out}" DIRECTORY)
  tarnel_tool_launcher(run)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/music-wav ${out_dir}
    COMMAND ${run} $<TARGET_FILE:tonegen> ${in} ${wav}
    COMMAND ${run} $<TARGET_FILE:oggenc> ${wav} ${out}
    DEPENDS tonegen oggenc ${in} ${CMAKE_SOURCE_DIR}/tests/lsan.supp
    COMMENT "Rendering music ${output}"
    VERBATIM)
endfunction()

function(tarnel_build_package output list)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "DEPENDS")
  get_filename_component(out "${output}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(in "${list}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  tarnel_tool_launcher(run)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${run} $<TARGET_FILE:pkg> build ${out} ${in}
    DEPENDS pkg ${in} ${ARG_DEPENDS} ${CMAKE_SOURCE_DIR}/tests/lsan.supp
    COMMENT "Building package ${output}"
    VERBATIM)
endfunction()
