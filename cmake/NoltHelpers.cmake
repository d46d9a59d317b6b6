# Helpers shared by every folder's CMakeLists.txt.
#
# nolt_add_library(<target> SOURCES <files...> [LINKS <targets...>])
#   One static, position-independent library per topic folder; a folder with headers only
#   becomes an INTERFACE library. Every topic is recorded so that the shared libraries can
#   take them whole.
# nolt_add_test(<target> SOURCES <files...> [LINKS <targets...>] [THREADS <n>])
#   A GoogleTest program registered with CTest (only when NOLT_BUILD_TESTS is on). THREADS
#   tells CTest how many cores each of its tests keeps busy (the 2D cases step on 4 threads),
#   so that a parallel run does not start more of them than the machine holds. OpenMP threads
#   of every test sleep rather than spin while they wait, so that tests sharing the cores do
#   not take each other's time at the barriers.
# nolt_subdirs(<folders...>)
#   add_subdirectory for each folder that holds a CMakeLists.txt.

function(nolt_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  set(compiled "")
  foreach(s IN LISTS A_SOURCES)
    if(s MATCHES "\\.(cpp|c)$")
      list(APPEND compiled ${s})
    endif()
  endforeach()
  if(compiled)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_LINKS})
    set_property(GLOBAL APPEND PROPERTY NOLT_TOPIC_LIBRARIES ${name})
  else()
    add_library(${name} INTERFACE ${A_SOURCES})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_LINKS})
  endif()
endfunction()

function(nolt_add_test name)
  if(NOT NOLT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "THREADS" "SOURCES;LINKS" ${ARGN})
  if(NOT A_THREADS)
    set(A_THREADS 1)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS} nolt_test_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT ${NOLT_TEST_TIMEOUT} PROCESSORS ${A_THREADS}
                                  ENVIRONMENT OMP_WAIT_POLICY=PASSIVE)
endfunction()

function(nolt_subdirs)
  foreach(d IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# nolt_add_shared_library(<name> ENTRY <source> EXPORTS <file> [EXCLUDE <topics...>])
#   One of the three delivered libraries: every topic library taken whole (but those it
#   excludes), only the names of the export list visible, and the optimiser library kept as a
#   dependency so that its C interface is reachable through this library's handle.
function(nolt_add_shared_library name)
  cmake_parse_arguments(A "" "ENTRY;EXPORTS" "EXCLUDE" ${ARGN})
  get_property(topics GLOBAL PROPERTY NOLT_TOPIC_LIBRARIES)
  if(A_EXCLUDE)
    list(REMOVE_ITEM topics ${A_EXCLUDE})
  endif()
  add_library(${name} SHARED ${A_ENTRY})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set(whole "")
  foreach(t IN LISTS topics)
    list(APPEND whole "$<TARGET_FILE:${t}>")
  endforeach()
  # Each topic archive whole, then the topics again for their own dependencies.
  target_link_libraries(${name} PRIVATE
    "-Wl,--whole-archive" ${whole} "-Wl,--no-whole-archive" ${topics})
  add_dependencies(${name} ${topics})
  target_link_options(${name} PRIVATE
    "-Wl,--version-script=${A_EXPORTS}" "-Wl,--no-undefined")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${A_EXPORTS})
  if(TARGET PkgConfig::IPOPT)
    target_link_options(${name} PRIVATE "-Wl,--no-as-needed")
    target_link_libraries(${name} PRIVATE PkgConfig::IPOPT)
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
endfunction()
