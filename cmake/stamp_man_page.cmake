# Writes the manual page with the program's version in its title line, and
# the same page compressed for installing (gzip -9n: no name or time in it,
# so the same page gives the same bytes). Run at build time as
#   cmake -DIN=doc/pelorin.1 -DOUT=pelorin.1 -DVERSION=1.01 -P stamp_man_page.cmake
# which writes OUT and OUT.gz; in the page, @PELORIN_VERSION@ stands for the version.
file(READ "${IN}" page)
string(REPLACE "@PELORIN_VERSION@" "${VERSION}" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
execute_process(COMMAND gzip -9n -c "${OUT}" OUTPUT_FILE "${OUT}.gz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUT}")
endif()
