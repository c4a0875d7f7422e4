# Helpers that give every area library, test executable and benchmark the same shape.
#
# Each area under src/ is one static library `vorn_<area>` (alias `vorn::<area>`). Its headers are
# reachable as "<area>/Header.h" only by targets that link it: the include root of an area is a
# folder holding a single link to that area, so a lower layer that includes a higher one fails to
# compile instead of quietly growing a dependency.

set(VORN_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

set(VORN_PCH_CORE
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash> <QtCore/QMap>
  <QtCore/QVariant> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonValue>
  <QtCore/QUuid> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QTimer>
  <algorithm> <cmath> <cstdint> <functional> <map> <memory> <mutex> <optional> <string> <unordered_map>
  <utility> <variant> <vector>)
set(VORN_PCH_WIDGETS <QtGui/QColor> <QtGui/QImage> <QtGui/QPainter> <QtWidgets/QWidget>)

function(vorn_area_include_root area out_var)
  set(root ${VORN_INCLUDE_ROOTS}/${area})
  if(NOT EXISTS ${root}/${area})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${area} ${root}/${area} SYMBOLIC)
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# Precompiled Qt and standard headers; widget headers only for targets that can see QtWidgets.
# Off by default: a precompiled Qt header is 150 MB that every compiler process maps and the compiler cache
# hashes, which costs more system time than it saves once sources are compiled in batches.
function(vorn_use_pch target)
  if(NOT VORN_PCH)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  set(headers ${VORN_PCH_CORE})
  if(libs MATCHES "Qt6::Widgets|vorn::(app|design|editor|canvas|timeline|inspector|export|projects|library|preferences|billing|generation|cloud)")
    list(APPEND headers ${VORN_PCH_WIDGETS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The test executables share one precompiled header: GoogleTest and the Qt and standard headers most test sources
# include, compiled once for all of them (tests/support makes it, as vorn_test_pch). Sharing it across targets
# holds only while it is made with a subset of every test executable's macros, each defined the same way, and
# sees none of the macros only some of them define: GCC silently parses the headers again otherwise (the build
# warns, -Winvalid-pch). Qt Test's headers stay out for that reason, as its macros name each executable's folders.
set(VORN_TEST_PCH_HEADERS
  <gtest/gtest.h> ${VORN_PCH_CORE} ${VORN_PCH_WIDGETS}
  <QtCore/QCoreApplication> <QtCore/QPointer> <QtCore/QSet> <QtCore/QSettings> <QtCore/QTemporaryDir>
  <QtGui/QKeyEvent> <QtGui/QMouseEvent> <QtGui/QPixmap> <QtWidgets/QAbstractButton> <QtWidgets/QApplication>
  <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QVBoxLayout>
  <cstdlib> <limits>)

function(vorn_use_test_pch target)
  if(VORN_TEST_PCH AND TARGET vorn_test_pch)
    target_precompile_headers(${target} REUSE_FROM vorn_test_pch)
  endif()
endfunction()

# Sources of a target are compiled in batches: the Qt, FFmpeg and OpenCV headers are parsed once a batch
# instead of once a file. The batch files include their sources by paths relative to the build folder, so
# another clone of the project with its build folder in the same place reuses the compiler cache (CMake's own
# unity build writes absolute paths). A source that can't share a batch (its file-local names clash with
# another's) is listed with vorn_unity_skip() in its folder's CMakeLists.txt.
set(VORN_UNITY_BATCH_SIZE 8)

# Batching waits for the end of the folder's CMakeLists.txt, after its vorn_unity_skip() list.
function(vorn_use_unity target)
  if(VORN_UNITY_BUILD)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vorn_batch_sources [[${target}]])")
  endif()
endfunction()

function(vorn_batch_sources target)
  get_target_property(sources ${target} SOURCES)
  set(batchable "")
  foreach(source ${sources})
    get_filename_component(path "${source}" ABSOLUTE)
    get_source_file_property(skip "${path}" SKIP_UNITY_BUILD_INCLUSION)
    # A source with settings of its own (definitions, options, include folders) is compiled alone: inside a
    # batch those settings would be silently lost.
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FLAGS)
      get_source_file_property(own "${path}" ${property})
      if(own)
        set(skip ON)
      endif()
    endforeach()
    if(path MATCHES "\\.cpp$" AND NOT skip)
      list(APPEND batchable "${path}")
    endif()
  endforeach()
  list(SORT batchable)
  list(LENGTH batchable count)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  set(index 0)
  set(start 0)
  while(start LESS count)
    math(EXPR remaining "${count} - ${start}")
    if(remaining LESS 2)
      break()
    endif()
    # A single source left over joins the last batch rather than paying for all its headers alone.
    set(size ${VORN_UNITY_BATCH_SIZE})
    math(EXPR after "${remaining} - ${size}")
    if(after EQUAL 1)
      math(EXPR size "${size} + 1")
    endif()
    list(SUBLIST batchable ${start} ${size} members)
    set(content "// Generated: sources of ${target} compiled together.\n")
    foreach(member ${members})
      file(RELATIVE_PATH relative "${folder}" "${member}")
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    set(batch "${folder}/batch_${index}.cpp")
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}")
    # A source included by a batch counts as a header to GCC, which then warns about classes holding types of
    # the source's own anonymous namespace; in a batch that is as sound as in the source compiled alone.
    set_source_files_properties("${batch}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE "${batch}")
    math(EXPR index "${index} + 1")
    math(EXPR start "${start} + ${size}")
  endwhile()
endfunction()

# vorn_unity_skip(<source> ...): sources, relative to the calling folder, that are compiled on their own.
function(vorn_unity_skip)
  foreach(source ${ARGN})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# vorn_add_library(<area> SOURCES ... [DEPS public deps ...] [PRIVATE_DEPS ...])
function(vorn_add_library area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(target vorn_${area})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(vorn::${area} ALIAS ${target})
  vorn_area_include_root(${area} root)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  vorn_use_pch(${target})
  vorn_use_unity(${target})
endfunction()

# Test code is optimised for a short build, not for speed: with -Og its batches compile in about half the time
# of -O2, while the libraries under test keep the build's own level. A Debug build keeps -O0.
function(vorn_use_test_flags target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
endfunction()

# vorn_add_test(<area> SOURCES ... DEPS ... [CASES_PER_ENTRY n] [CASES_PER_WHOLE_RUN m]): one test executable per
# area. CTest runs one process per test suite (every case of the suite in it), found from the executable's own list
# when ctest starts: a process per case would pay the executable's and QApplication's start-up over a thousand times.
# A failing case still names itself in the output ("[  FAILED  ] Suite.Case"). A program whose cases each take long
# bounds its entries: a suite of more than n cases is shared out over several entries, and a whole run of more than m
# cases over several whole runs (cmake/VornListTestSuites.cmake).
function(vorn_add_test area)
  cmake_parse_arguments(ARG "" "CASES_PER_ENTRY;CASES_PER_WHOLE_RUN" "SOURCES;DEPS" ${ARGN})
  set(target vorn_${area}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vorn::test_support ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  vorn_use_test_flags(${target})
  vorn_use_test_pch(${target})
  vorn_use_unity(${target})
  if(NOT ARG_CASES_PER_ENTRY)
    set(ARG_CASES_PER_ENTRY 0)
  endif()
  if(NOT ARG_CASES_PER_WHOLE_RUN)
    set(ARG_CASES_PER_WHOLE_RUN 0)
  endif()
  vorn_add_test_suites(${target} ${ARG_CASES_PER_ENTRY} ${ARG_CASES_PER_WHOLE_RUN})
endfunction()

# The tests' order comes from the checkout's commit (cmake/VornTestOrder.cmake); without git, a fixed one.
find_package(Git QUIET)

# Registers, through a file CTest includes at start, one test per suite of a GoogleTest executable and one that runs
# it whole, both in the shuffled order of cmake/VornTestOrder.cmake; `cases_per_entry` and `cases_per_whole_run`
# (0 for no limit) share long suites and whole runs out over several entries.
function(vorn_add_test_suites target cases_per_entry cases_per_whole_run)
  # A suite runs many times slower under the sanitizers; there it has as long as `make test-sanitize` gives it.
  if(VORN_SANITIZE)
    set(suite_timeout 1200)
    set(whole_timeout 3600)
  else()
    set(suite_timeout 300)
    set(whole_timeout 900)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(vorn_exe \"$<TARGET_FILE:${target}>\")
set(vorn_suites \"${suites_file}\")
set(vorn_git \"${GIT_EXECUTABLE}\")
set(vorn_source_dir \"${PROJECT_SOURCE_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/VornTestOrder.cmake\")
if(EXISTS \"\${vorn_exe}\")
  if(NOT EXISTS \"\${vorn_suites}\" OR \"\${vorn_exe}\" IS_NEWER_THAN \"\${vorn_suites}\"
     OR \"${PROJECT_SOURCE_DIR}/cmake/VornListTestSuites.cmake\" IS_NEWER_THAN \"\${vorn_suites}\"
     OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${vorn_suites}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -D \"EXE=\${vorn_exe}\" -D \"OUT=\${vorn_suites}\"
      -D \"TARGET=${target}\" -D \"WORKDIR=${CMAKE_CURRENT_BINARY_DIR}\" -D \"TIMEOUT=${suite_timeout}\"
      -D \"WHOLE_TIMEOUT=${whole_timeout}\" -D \"CASES_PER_ENTRY=${cases_per_entry}\"
      -D \"CASES_PER_WHOLE_RUN=${cases_per_whole_run}\"
      -P \"${PROJECT_SOURCE_DIR}/cmake/VornListTestSuites.cmake\" RESULT_VARIABLE vorn_result)
    if(NOT vorn_result EQUAL 0)
      add_test(${target}_NOT_LISTED \"\${vorn_exe}\" --gtest_list_tests)
    endif()
  endif()
  if(EXISTS \"\${vorn_suites}\")
    include(\"\${vorn_suites}\")
  endif()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# vorn_add_bench(<name> SOURCES ... DEPS ...)
function(vorn_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_DEPS})
  # Helpers every benchmark program may share (headers in bench/).
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()
