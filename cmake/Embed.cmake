# zantor_embed(<out-var> <symbol> <file> [<symbol> <file> ...])
# Turns committed binary assets into C++ sources at build time, so nobody copies
# bytes into source by hand. Each symbol becomes
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>Size;
function(zantor_embed out_var)
  set(sources)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} symbol)
    list(GET args ${j} file)
    set(out ${CMAKE_BINARY_DIR}/generated/embedded_${symbol}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} -DINPUT=${CMAKE_SOURCE_DIR}/${file} -DOUTPUT=${out}
              -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/${file} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      COMMENT "Embedding ${file}")
    list(APPEND sources ${out})
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
