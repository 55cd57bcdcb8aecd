# The Super GB test ROM, assembled from sgb_test.s with SDCC's Game Boy
# tools like the demo ROM; makebin writes the header with the Super GB flag.
find_program(SDASGB sdasgb)
find_program(SDLDGB sdldgb)
find_program(MAKEBIN makebin)
if(SDASGB AND SDLDGB AND MAKEBIN)
  set(SGB_ROM_SOURCE ${CMAKE_CURRENT_LIST_DIR}/sgb_test.s)
  set(SGB_ROM_OUT ${CMAKE_CURRENT_BINARY_DIR}/sgb_rom)
  file(MAKE_DIRECTORY ${SGB_ROM_OUT})
  add_custom_command(
    OUTPUT ${SGB_ROM_OUT}/sgb_test.gb
    COMMAND ${SDASGB} -o ${SGB_ROM_OUT}/sgb_test.rel ${SGB_ROM_SOURCE}
    COMMAND ${SDLDGB} -n -i ${SGB_ROM_OUT}/sgb_test.ihx ${SGB_ROM_OUT}/sgb_test.rel
    COMMAND ${MAKEBIN} -Z -yN -ys -yn "VELNOR SGB TEST" -yj
            ${SGB_ROM_OUT}/sgb_test.ihx ${SGB_ROM_OUT}/sgb_test.gb
    DEPENDS ${SGB_ROM_SOURCE}
    WORKING_DIRECTORY ${SGB_ROM_OUT}
    COMMENT "Assembling the Super GB test ROM"
    VERBATIM)
  add_custom_target(sgb_test_rom ALL DEPENDS ${SGB_ROM_OUT}/sgb_test.gb)
  target_compile_definitions(velnor_unit_tests PRIVATE
    VELNOR_SGB_TEST_ROM="${SGB_ROM_OUT}/sgb_test.gb")
  add_dependencies(velnor_unit_tests sgb_test_rom)
else()
  message(WARNING "sdcc not found (sdasgb, sdldgb, makebin): the Super GB test ROM is not built")
endif()
