# Optimised builds get the hardening Debian gives its own packages (dpkg-buildflags with
# hardening=+all): checked buffer functions, stack protection, and relocations made read-only and
# bound at start. The program parses bytes from the network, so these are worth their small cost.
# Sanitizer and fuzz builds instrument the same functions themselves and go without.
option(QUORVEL_HARDENING "Build the optimised configurations with Debian's hardening flags" ON)
if(QUORVEL_HARDENING AND NOT QUORVEL_SANITIZERS AND NOT QUORVEL_FUZZ
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckCXXCompilerFlag)
  # _FORTIFY_SOURCE needs optimisation; without it glibc only warns.
  set(quorvel_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions("$<${quorvel_optimised}:_FORTIFY_SOURCE=2>")
  endif()
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QUORVEL_HAS${flag}" flag_variable)
    check_cxx_compiler_flag(${flag} ${flag_variable})
    if(${flag_variable})
      add_compile_options("$<${quorvel_optimised}:${flag}>")
    endif()
  endforeach()
  add_link_options("$<${quorvel_optimised}:LINKER:-z,relro,-z,now>")
endif()
