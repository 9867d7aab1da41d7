# Writes the page OUT: TEMPLATE with the script SCRIPT in place of its marker line.
file(READ ${TEMPLATE} page)
file(READ ${SCRIPT} script)
# Inside an inline script element the text "</script" would end the element.
string(REPLACE "</script" "<\\/script" script "${script}")
string(FIND "${page}" "@INVITE_SCRIPT@" at)
if(at LESS 0)
  message(FATAL_ERROR "${TEMPLATE} has no @INVITE_SCRIPT@ marker")
endif()
string(REPLACE "@INVITE_SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUT}.part "${page}")
file(RENAME ${OUT}.part ${OUT})
