# The web build (emcmake cmake -S . -B build-web): the show as one HTML page, build-web/invite.html,
# holding the JavaScript and the WebAssembly, on the layer of platform/web.

# The flags of every library and program of the page (INVITE_WEB_FLAGS, INVITE_WEB_LINK_FLAGS)
# are set in the top CMakeLists.txt, before the platform's layer is built with them.
foreach(library invite_music invite_show_music invite_logic invite_resources invite_process
    invite_text)
  target_compile_options(${library} PRIVATE ${INVITE_WEB_FLAGS})
endforeach()

include(${CMAKE_SOURCE_DIR}/cmake/glyph_table.cmake)
invite_add_glyph_table()
target_compile_options(invite_glyph_table PRIVATE ${INVITE_WEB_FLAGS})

# ---- the show -----------------------------------------------------------------------------
# The native show's drawing code on the web layer, as one library for the page and the pages
# of the benchmark and the tests.
list(TRANSFORM INVITE_SHOW_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE web_show_sources)
add_library(invite_web_show STATIC ${web_show_sources})
target_include_directories(invite_web_show PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(invite_web_show PUBLIC invite_logic invite_show_music invite_platform
  invite_glyph_table)
target_compile_options(invite_web_show PRIVATE ${INVITE_WEB_FLAGS})

# The entry and the capture mode, which the page calls by name, over the capture engine (which
# reads its times with the number parser of text/).
add_executable(invite ${CMAKE_SOURCE_DIR}/app/web_main.cpp ${CMAKE_SOURCE_DIR}/app/web_capture.cpp
  ${CMAKE_SOURCE_DIR}/app/show_capture.cpp)
target_link_libraries(invite PRIVATE invite_web_show invite_text)
target_compile_options(invite PRIVATE ${INVITE_WEB_FLAGS})
target_link_options(invite PRIVATE ${INVITE_WEB_FLAGS} ${INVITE_WEB_LINK_FLAGS})
set_target_properties(invite PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/js SUFFIX .js)

# The page: the platform's template with the script in it.
set(page ${CMAKE_BINARY_DIR}/invite.html)
set(page_template ${CMAKE_SOURCE_DIR}/platform/web/invite.html.in)
add_custom_command(OUTPUT ${page}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${page_template}
          -DSCRIPT=${CMAKE_BINARY_DIR}/js/invite.js -DOUT=${page}
          -P ${CMAKE_SOURCE_DIR}/cmake/make_page.cmake
  DEPENDS invite ${page_template} ${CMAKE_SOURCE_DIR}/cmake/make_page.cmake
  COMMENT "writing invite.html")
add_custom_target(invite_page ALL DEPENDS ${page})

# The frame-time benchmark page, bench/bench.html.
add_subdirectory(${CMAKE_SOURCE_DIR}/bench/web ${CMAKE_BINARY_DIR}/bench)
