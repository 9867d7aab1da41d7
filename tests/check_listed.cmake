# Keeps the build's lists whole: the build names every file it compiles and every test it
# runs, so a file that no list names would silently be left out. Run as
#   cmake -DROOT=<source dir> -DDIRS="music;tests/e2e" -DSKIP=<regex> -P check_listed.cmake
# Every .cpp, .c and .sh file under ROOT/DIR (sub-folders too) whose path does not match SKIP
# must be named, by its path from that folder, in the CMakeLists.txt of its own folder or of
# the nearest folder above it that has one.
set(strays "")
set(count 0)
foreach(dir ${DIRS})
  file(GLOB_RECURSE found ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.c ${ROOT}/${dir}/*.sh)
  foreach(source ${found})
    file(RELATIVE_PATH path ${ROOT} ${source})
    if(DEFINED SKIP AND path MATCHES "${SKIP}")
      continue()
    endif()
    math(EXPR count "${count} + 1")
    get_filename_component(folder ${source} DIRECTORY)
    while(NOT EXISTS ${folder}/CMakeLists.txt AND NOT folder STREQUAL ROOT)
      get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
    file(RELATIVE_PATH name ${folder} ${source})
    file(READ ${folder}/CMakeLists.txt lists)
    # The name with its extension, or without it where the list adds the extension itself.
    string(REGEX REPLACE "([][+.*^$?|(){}\\\\])" "\\\\\\1" pattern "${name}")
    string(REGEX REPLACE "\\\\\\.[a-z]+$" "" stem "${pattern}")
    if(NOT lists MATCHES "(^|[ \t\n/(])(${pattern}|${stem})([ \t\n)]|$)")
      file(RELATIVE_PATH where ${ROOT} ${folder}/CMakeLists.txt)
      list(APPEND strays "${path} (not in ${where})")
    endif()
  endforeach()
endforeach()
if(strays)
  string(REPLACE ";" "\n  " strays "${strays}")
  message(FATAL_ERROR "every source and test script is named in its CMakeLists.txt; these are "
    "not:\n  ${strays}")
endif()
message(STATUS "${count} files, each named in its CMakeLists.txt")
