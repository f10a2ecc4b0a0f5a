# A manual page per program, made from its --help by help2man, so the page
# never drifts from the program. The programs run at build time, so not in a
# cross build; the Debian packages need them, other builds make them when
# help2man is there.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
if(ZAV_SYSTEM_LAYOUT)
  find_program(ZAV_HELP2MAN help2man REQUIRED)
else()
  find_program(ZAV_HELP2MAN help2man)
  if(NOT ZAV_HELP2MAN)
    message(STATUS "help2man not found: no manual pages")
    return()
  endif()
endif()

# Program, the install component it goes with, and the one line that names
# it in the page's NAME section.
set(ZAV_MAN_PAGES
  "padbridge|programs|bridges console keys and motion-tracking lines to the controller adapter"
  "padmap|programs|plays the console with keyboard, mouse or game controller through a profile"
  "trackfeed|programs|writes tracking lines into the shared region that padbridge reads"
  "zavping|programs|measures the round trip of controller frames through the adapter"
  "zav-virtual-adapter|programs|an adapter in software that ZAVcore finds as hardware"
  "zav-uhid-adapter|programs|presents an adapter in software to the kernel through uhid"
)
if(TARGET camtrack)
  list(APPEND ZAV_MAN_PAGES "camtrack|camtrack|steers the console's sticks with a webcam or a depth camera, through padbridge")
endif()
set(ZAV_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${ZAV_MAN_DIR})
set(ZAV_MAN_FILES)
foreach(entry IN LISTS ZAV_MAN_PAGES)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 component)
  list(GET entry 2 summary)
  set(page ${ZAV_MAN_DIR}/${program}.1)
  # In the sanitize build the program runs with AddressSanitizer: a report of
  # memory still held at exit would fail the page.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      ${ZAV_HELP2MAN} --no-info --version-string=${PROJECT_VERSION} --name=${summary}
      --output=${page} $<TARGET_FILE:${program}>
    # -n: no name or time stamp in the file, so that builds are reproducible.
    COMMAND gzip -n -9 -f ${page}
    DEPENDS ${program}
    COMMENT "Manual page for ${program}"
    VERBATIM)
  list(APPEND ZAV_MAN_FILES ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${ZAV_MAN_FILES})
