# Test executables and the labels of their tests.
#
# Every test carries one label, for the most that it needs from the machine:
#   unit    the build alone (test doubles, files in a scratch directory,
#           pseudo-terminals, the project's own programs and /bin/sh);
#   e2e     Debian's archivers, libfaketime or strace;
#   root    the right to mount (small tmpfs disks, mount namespaces);
#   reader  tmux and MultiMail.
# `ctest -L unit` runs on any machine in seconds. A test that lacks what it
# needs reports itself as skipped with the reason.
#
# A test executable gives its tests a label (LABEL, unit when not given);
# the lists below give other labels to GoogleTest suites ("Suite") or tests
# ("Suite.Test", "*" allowed). A test named by several lists takes the first
# label of reader, root, e2e.

set(TARNWAY_E2E_TESTS
  RealArchiversTest
  PlainUnpackRunTest
  PackedArchiveCheckTest
  PosixClockTest
  SamplePacketTest
  SampleScriptTest
  ImportOnDiskTest.HostileNamesInAZipPacketReachNothingOutsideTheWorkDirectory
  PosixProcessRunnerTest.NamesWithBlanksReachARealArchiverIntact
)
set(TARNWAY_ROOT_TESTS
  FullDiskTest
  SettingsFullDiskTest
  ImportOnDiskTest.AFullDiskStopsTheImportWithWriteError
  RecordFilesTest.ABatchLostOnAFullDiskIsReportedAndRemembered
  HostRepackTest.FullDiskReturns101
  DatabaseSafetyE2eTest.FullDisk*
)
set(TARNWAY_READER_TESTS
  MultiMailE2eTest
  ReadMarksE2eTest
  ReaderDaysE2eTest
)

# The gtest filter that selects the tests a list names.
function(tarnway_test_filter out)
  set(patterns "")
  foreach(entry ${ARGN})
    if(entry MATCHES "\\.")
      list(APPEND patterns "${entry}")
    else()
      # Typed and parameterised suites carry a prefix or a suffix.
      list(APPEND patterns "${entry}.*" "*/${entry}.*" "${entry}/*")
    endif()
  endforeach()
  list(JOIN patterns ":" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# A test executable of one folder:
#   tarnway_test(NAME [LABEL label] SOURCES... LIBS ...)
function(tarnway_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(taken "")
  foreach(label reader root e2e)
    string(TOUPPER ${label} upper)
    if(TARNWAY_${upper}_TESTS AND NOT label STREQUAL T_LABEL)
      tarnway_test_filter(filter ${TARNWAY_${upper}_TESTS})
      if(taken)
        tarnway_test_filter(taken_filter ${taken})
        string(APPEND filter "-${taken_filter}")
      endif()
      list(APPEND taken ${TARNWAY_${upper}_TESTS})
      gtest_discover_tests(${name} TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 600 LABELS ${label})
    endif()
  endforeach()
  tarnway_test_filter(taken_filter ${taken})
  gtest_discover_tests(${name} TEST_FILTER "-${taken_filter}" DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 LABELS ${T_LABEL})
endfunction()
