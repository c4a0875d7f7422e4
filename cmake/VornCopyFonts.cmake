# Copies the interface faces scripts/install-fonts made (SOURCE) into the build's share/vorn-studio/fonts
# (DESTINATION), where the application looks for them beside its programs. Without them it says so once and the
# application draws those roles in the system face.
file(GLOB faces "${SOURCE}/*.ttf")
if(NOT faces)
  message(STATUS "No interface fonts in ${SOURCE}: run scripts/install-deps to make them")
  return()
endif()
file(GLOB licenses "${SOURCE}/LICENSE-*.txt")
file(MAKE_DIRECTORY "${DESTINATION}")
foreach(file IN LISTS faces licenses)
  get_filename_component(name "${file}" NAME)
  file(COPY_FILE "${file}" "${DESTINATION}/${name}" ONLY_IF_DIFFERENT)
endforeach()
