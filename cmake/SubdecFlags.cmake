# Compile flags shared by every target.

add_library(subdec_sanitizers INTERFACE)
if(SUBDEC_SANITIZE)
  target_compile_options(subdec_sanitizers INTERFACE
    -fsanitize=${SUBDEC_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(subdec_sanitizers INTERFACE -fsanitize=${SUBDEC_SANITIZE})
endif()

# The library: no exceptions, no RTTI, hidden by default, warnings on.
add_library(subdec_library_flags INTERFACE)
target_compile_options(subdec_library_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -fvisibility=hidden -fvisibility-inlines-hidden
  -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wformat=2)
target_link_libraries(subdec_library_flags INTERFACE subdec_sanitizers)
