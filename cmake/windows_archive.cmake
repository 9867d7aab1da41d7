# cmake -DSOURCE=... -DBUILD=... -DNAME=... -DVERSION=... -DDATE=... -DGROFF=... -DSTRIP=...
#       -DPYTHON=... -P windows_archive.cmake
# Makes BUILD/NAME.zip, the Windows archive: one folder NAME holding invite.exe and xmrender.exe
# (stripped, as shipped), README.txt (what it is, how to run it, the keys), xmrender.txt (the
# module renderer's manual page as text), LICENSE.txt and, in LICENSES\, the licences of what
# the programs hold besides our own work: the letters built into them, made from Lato Black,
# and the MinGW-w64 run-time linked into them. Text files get Windows line ends.
foreach(var SOURCE BUILD NAME VERSION DATE)
  if(NOT ${var})
    message(FATAL_ERROR "windows_archive.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT STRIP)
  message(FATAL_ERROR "x86_64-w64-mingw32-strip was not found: the archive ships stripped programs")
endif()
if(NOT PYTHON)
  message(FATAL_ERROR "python3 was not found: it writes the archive (cmake/write_zip.py)")
endif()
if(NOT GROFF)
  message(FATAL_ERROR "groff was not found: it writes xmrender's manual as text (groff-base)")
endif()

# The letters built into the programs are the build machine's face; the licence shipped here is
# Lato's, so the archive is made only of programs whose letters are Lato Black.
file(STRINGS ${BUILD}/generated/glyph_table.cpp face REGEX "glyphTableFace")
if(NOT face MATCHES "\"Lato Black\"")
  message(FATAL_ERROR "the built-in letters are not Lato Black (${face}): install fonts-lato, "
    "rebuild, and make the archive again")
endif()
set(licence_files
  Lato.txt /usr/share/doc/fonts-lato/copyright
  mingw-w64-runtime.txt /usr/share/doc/mingw-w64-common/copyright)

set(stage ${BUILD}/archive)
set(folder ${stage}/${NAME})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${folder}/LICENSES)

# The programs' headers dated the release day too (strip takes the date from
# SOURCE_DATE_EPOCH), not the moment they were stripped.
string(REPLACE "-" ";" day "${DATE}")
execute_process(COMMAND ${PYTHON} -c
  "import calendar, sys; print(calendar.timegm(tuple(map(int, sys.argv[1:])) + (0, 0, 0)))"
  ${day} OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(program invite xmrender)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
    ${STRIP} -o ${folder}/${program}.exe ${BUILD}/${program}.exe
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${program}.exe could not be stripped")
  endif()
endforeach()

# A text file with Windows line ends, from TEXT, its last line ended too.
function(write_text path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

file(READ ${SOURCE}/dist/README-windows.txt.in text)
string(CONFIGURE "${text}" text @ONLY)
write_text(${folder}/README.txt "${text}")
file(READ ${SOURCE}/LICENSE text)
write_text(${folder}/LICENSE.txt "${text}")

# The manual page with the version filled in, as plain text without overstriking.
file(READ ${SOURCE}/dist/man/xmrender.1.in page)
set(PROJECT_VERSION ${VERSION})
set(INVITE_RELEASE_DATE ${DATE})
string(CONFIGURE "${page}" page @ONLY)
file(WRITE ${stage}/xmrender.1 "${page}")
execute_process(COMMAND ${GROFF} -man -rHY=0 -Tascii -P-cbou ${stage}/xmrender.1
  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed OR text STREQUAL "")
  message(FATAL_ERROR "xmrender's manual page could not be written as text")
endif()
write_text(${folder}/xmrender.txt "${text}")
file(REMOVE ${stage}/xmrender.1)

list(LENGTH licence_files n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET licence_files ${i} name)
  list(GET licence_files ${j} from)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "${from} is missing: the archive cannot ship its licence")
  endif()
  file(READ ${from} text)
  write_text(${folder}/LICENSES/${name} "${text}")
endforeach()

# The same archive from the same programs: every file dated the release day, nothing else of
# this machine's (other times, owners) recorded.
execute_process(COMMAND ${PYTHON} ${SOURCE}/cmake/write_zip.py ${BUILD}/${NAME}.zip ${folder}
  ${DATE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NAME}.zip could not be written")
endif()
message(STATUS "wrote ${BUILD}/${NAME}.zip")
