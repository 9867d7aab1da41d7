# The web build (emcmake cmake -S . -B build-web): the show as one HTML page, build-web/invite.html,
# holding the JavaScript and the WebAssembly, on the layer of platform/web.

# The flags of every library and program of the page (INVITE_WEB_FLAGS, INVITE_WEB_LINK_FLAGS)
# are set in the top CMakeLists.txt, before the platform's layer is built with them.
foreach(library invite_music invite_gfx invite_scenes invite_app invite_resources invite_process
    invite_text invite_glyph_table)
  target_compile_options(${library} PRIVATE ${INVITE_WEB_FLAGS})
endforeach()

# The entry and the capture mode, which the page calls by name, over the show's libraries (the
# capture engine is in invite_app).
add_executable(invite ${CMAKE_SOURCE_DIR}/app/web_main.cpp ${CMAKE_SOURCE_DIR}/app/web_capture.cpp)
target_link_libraries(invite PRIVATE invite_app)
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
