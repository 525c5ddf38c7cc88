# The built-in font: Liberation Sans Regular from the Debian package fonts-liberation2 (its licence is
# beside this file). The installed file is assembled into kx_report at build time, so the program never
# looks for a font at run time.
set(KX_BUILTIN_FONT_FILE /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
    CACHE FILEPATH "The TrueType font built into the program")
if(NOT EXISTS ${KX_BUILTIN_FONT_FILE})
  message(FATAL_ERROR "${KX_BUILTIN_FONT_FILE} is missing: install fonts-liberation2 (scripts/setup.sh)")
endif()

set(kx_builtin_font_source ${CMAKE_CURRENT_BINARY_DIR}/report/builtin_font.cpp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/builtin_font.cpp.in ${kx_builtin_font_source} @ONLY)
# .incbin is invisible to the dependency scanner: name the font file so a new one rebuilds the object.
set_source_files_properties(${kx_builtin_font_source} PROPERTIES OBJECT_DEPENDS ${KX_BUILTIN_FONT_FILE})
target_sources(kx_report PRIVATE ${kx_builtin_font_source})
