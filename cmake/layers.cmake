# The include layering (cmake/layers.txt) is part of the build: every target
# waits for the check, and the check runs again whenever the table, a source
# or a folder of sources changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(RH5K_LAYERS_STAMP ${PROJECT_BINARY_DIR}/layers.stamp)
add_custom_command(
  OUTPUT ${RH5K_LAYERS_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_layers.py
          --root ${PROJECT_SOURCE_DIR} --exclude ${PROJECT_BINARY_DIR}
          --stamp ${RH5K_LAYERS_STAMP} --depfile ${PROJECT_BINARY_DIR}/layers.d
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/check_layers.py ${CMAKE_CURRENT_LIST_DIR}/layers.txt
  DEPFILE ${PROJECT_BINARY_DIR}/layers.d
  COMMENT "Checking the include layering"
  VERBATIM)
add_custom_target(rh5k_check_layers DEPENDS ${RH5K_LAYERS_STAMP})

# Makes every library and program defined in dir and below wait for the check.
function(rh5k_depend_on_layers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      add_dependencies(${target} rh5k_check_layers)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    rh5k_depend_on_layers(${subdir})
  endforeach()
endfunction()
