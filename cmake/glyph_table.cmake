# The letters built into the program: make-glyph-table, a native program, writes the glyph
# table (gfx/glyph_table.h) from the build machine's fonts at build time, as the library
# invite_glyph_table. A native Linux build has the tool as a target of its own
# (tools/glyph_table); a cross build (Windows, the web page) cannot run what it compiles, so it
# builds the tool on its own as a native project.
function(invite_add_glyph_table)
  set(glyph_cpp ${CMAKE_BINARY_DIR}/generated/glyph_table.cpp)
  if(WIN32 OR EMSCRIPTEN)
    include(ExternalProject)
    set(host_dir ${CMAKE_BINARY_DIR}/host)
    set(glyph_tool ${host_dir}/glyph_table/make-glyph-table)
    ExternalProject_Add(glyph_table_tool
      SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/glyph_table
      BINARY_DIR ${host_dir}/glyph_table
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=c++
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${glyph_tool})
    set(tool_depends glyph_table_tool ${glyph_tool})
  else()
    set(glyph_tool make-glyph-table)
    set(tool_depends make-glyph-table)
  endif()
  add_custom_command(OUTPUT ${glyph_cpp}
    COMMAND ${glyph_tool} "Arial Black" ${glyph_cpp}
    DEPENDS ${tool_depends}
    COMMENT "glyph table of the font")
  add_library(invite_glyph_table STATIC ${glyph_cpp})
  target_include_directories(invite_glyph_table PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
