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
function(vorn_use_pch target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  set(headers ${VORN_PCH_CORE})
  if(libs MATCHES "Qt6::Widgets|vorn::(app|design|editor|canvas|timeline|inspector|export|projects|library|preferences|billing|generation|cloud)")
    list(APPEND headers ${VORN_PCH_WIDGETS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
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
endfunction()

# vorn_add_test(<area> SOURCES ... DEPS ...): one test executable per area, discovered by CTest.
function(vorn_add_test area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target vorn_${area}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vorn::test_support ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  vorn_use_pch(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 240)
endfunction()

# vorn_add_bench(<name> SOURCES ... DEPS ...)
function(vorn_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_DEPS})
endfunction()
