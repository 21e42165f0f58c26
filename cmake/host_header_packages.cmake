# A cross build cannot use the host's package configurations as they are: a
# header-only library's target would put the host's /usr/include, and with it
# the host's C library headers, in front of the cross compiler's own. This
# gives find_package(CLI11) and find_package(nlohmann_json) configurations
# whose include folder holds only the library's own headers, linked from the
# host's, and takes the version from the host's configuration.
set(HQ_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the host's header-only libraries are")
set(HQ_HOST_PACKAGE_DIR /usr/share/cmake CACHE PATH
    "Where the host's configurations of header-only libraries are")

function(hq_host_header_package package target headerFolder)
  set(include ${PROJECT_BINARY_DIR}/host-headers/${package})
  set(config ${PROJECT_BINARY_DIR}/host-packages/${package})
  if(NOT EXISTS ${HQ_HOST_INCLUDE_DIR}/${headerFolder})
    return()  # not installed: find_package reports it as usual
  endif()
  file(MAKE_DIRECTORY ${include})
  if(NOT EXISTS ${include}/${headerFolder})
    file(CREATE_LINK ${HQ_HOST_INCLUDE_DIR}/${headerFolder} ${include}/${headerFolder} SYMBOLIC)
  endif()
  file(WRITE ${config}/${package}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${include}\")\n"
       "endif()\n")
  set(hostVersion ${HQ_HOST_PACKAGE_DIR}/${package}/${package}ConfigVersion.cmake)
  if(EXISTS ${hostVersion})
    file(WRITE ${config}/${package}ConfigVersion.cmake "include(\"${hostVersion}\")\n")
  endif()
  set(${package}_DIR ${config} CACHE PATH "The ${package} configuration for the cross build" FORCE)
endfunction()

hq_host_header_package(CLI11 CLI11::CLI11 CLI)
hq_host_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann)
