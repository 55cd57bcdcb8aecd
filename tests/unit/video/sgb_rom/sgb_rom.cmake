# The Super GB test ROM, assembled from sgb_test.s; the header carries the
# Super GB flag.
if(VELNOR_SDCC_FOUND)
  set(SGB_ROM ${CMAKE_CURRENT_BINARY_DIR}/sgb_rom/sgb_test.gb)
  velnor_assemble_rom(
    OUTPUT ${SGB_ROM}
    SOURCE ${CMAKE_CURRENT_LIST_DIR}/sgb_test.s
    HEADER -yN -ys -yn "VELNOR SGB TEST" -yj
    COMMENT "Assembling the Super GB test ROM")
  add_custom_target(sgb_test_rom ALL DEPENDS ${SGB_ROM})
  target_compile_definitions(velnor_unit_tests PRIVATE VELNOR_SGB_TEST_ROM="${SGB_ROM}")
  add_dependencies(velnor_unit_tests sgb_test_rom)
else()
  message(WARNING "sdcc not found (sdasgb, sdldgb, makebin): the Super GB test ROM is not built")
endif()
