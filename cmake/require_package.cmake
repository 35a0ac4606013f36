# pelorin_require(FOUND WHAT PACKAGE): stops the configure, when FOUND is
# false, with a message naming the Debian package that brings WHAT and the
# command that installs it (tools/install-deps holds the whole list).
function(pelorin_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR
      "${what} was not found. Install the Debian package ${package}:\n"
      "  sudo apt-get install ${package}\n"
      "or let `tools/install-deps` (which `make run` and `make test` call) "
      "install every missing package.")
  endif()
endfunction()
