# The project's own Game Boy ROMs (the demo, the test ROMs), assembled at
# build time with SDCC's Game Boy tools; makebin writes the cartridge header
# and the checksums.
find_program(SDASGB sdasgb)
find_program(SDLDGB sdldgb)
find_program(MAKEBIN makebin)
if(SDASGB AND SDLDGB AND MAKEBIN)
  set(VELNOR_SDCC_FOUND ON)
else()
  set(VELNOR_SDCC_FOUND OFF)
endif()

# velnor_assemble_rom(OUTPUT file.gb SOURCE file.s HEADER makebin-flags...
#                     [DEPENDS included files...] [COMMENT text])
function(velnor_assemble_rom)
  cmake_parse_arguments(ROM "" "OUTPUT;SOURCE;COMMENT" "HEADER;DEPENDS" ${ARGN})
  get_filename_component(dir ${ROM_OUTPUT} DIRECTORY)
  get_filename_component(stem ${ROM_OUTPUT} NAME_WE)
  get_filename_component(sourceDir ${ROM_SOURCE} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${ROM_OUTPUT}
    COMMAND ${SDASGB} -I${sourceDir} -o ${dir}/${stem}.rel ${ROM_SOURCE}
    COMMAND ${SDLDGB} -n -i ${dir}/${stem}.ihx ${dir}/${stem}.rel
    COMMAND ${MAKEBIN} -Z ${ROM_HEADER} ${dir}/${stem}.ihx ${ROM_OUTPUT}
    DEPENDS ${ROM_SOURCE} ${ROM_DEPENDS}
    WORKING_DIRECTORY ${dir}
    COMMENT "${ROM_COMMENT}"
    VERBATIM)
endfunction()
