# ti82test goes beside ti82run, with q82test.inc (in exec/) beside it; its
# manual page is installed with the others, under the name on the PATH.
install(TARGETS ti82test RUNTIME DESTINATION ${QUILLON_BATCH_INSTALL_DIR})
