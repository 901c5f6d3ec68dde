# ti82test goes beside ti82run, with q82test.inc (in exec/) beside it; its
# manual page is compressed as Debian wants, without a time stamp.
install(TARGETS ti82test RUNTIME DESTINATION ${QUILLON_BATCH_INSTALL_DIR})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/quillon82-test.1.gz
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${CMAKE_CURRENT_SOURCE_DIR}/quillon82-test.1
    ${CMAKE_CURRENT_BINARY_DIR}/quillon82-test.1.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/quillon82-test.1
  VERBATIM)
add_custom_target(quillon_test_manual ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/quillon82-test.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillon82-test.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
