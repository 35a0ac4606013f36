# Writes a file with the program's version (and the date) in place, and the
# same file compressed for installing (gzip -9n: no name or time in it, so
# the same text gives the same bytes). Run at build time as
#   cmake -DIN=doc/pelorin.1 -DOUT=pelorin.1 -DVERSION=1.01 -P stamp_version.cmake
# which writes OUT and OUT.gz. In the text @PELORIN_VERSION@ stands for the
# version and @PELORIN_DATE@ for the date as a Debian changelog gives it
# (SOURCE_DATE_EPOCH when set, else now).
file(READ "${IN}" text)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(REPLACE "@PELORIN_VERSION@" "${VERSION}" text "${text}")
string(REPLACE "@PELORIN_DATE@" "${date}" text "${text}")
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
execute_process(COMMAND gzip -9n -c "${OUT}" OUTPUT_FILE "${OUT}.gz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUT}")
endif()
