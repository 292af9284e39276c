# The embedded resources: the project's own files of resources/ and the third-party fonts
# and icons that resources/third-party.txt pins, fetched at configure time into the build
# tree; a small generator turns all 165 into the resource table at build time.

set(OMBRA_RESOURCE_MANIFEST "${CMAKE_CURRENT_SOURCE_DIR}/resources/third-party.txt")
if(DEFINED ENV{OMBRA_CACHE_DIR})
    set(ombra_resource_cache_default "$ENV{OMBRA_CACHE_DIR}/resources")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(ombra_resource_cache_default "$ENV{XDG_CACHE_HOME}/ombrathane/resources")
else()
    set(ombra_resource_cache_default "$ENV{HOME}/.cache/ombrathane/resources")
endif()
set(OMBRA_RESOURCE_CACHE_DIR "${ombra_resource_cache_default}" CACHE PATH
    "Where the fetched font and icon packages are kept between builds")
set(OMBRA_FETCHED_RESOURCES_DIR "${CMAKE_BINARY_DIR}/resources")

execute_process(
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tools/resources/fetch.sh"
            "${OMBRA_RESOURCE_MANIFEST}" "${OMBRA_RESOURCE_CACHE_DIR}" "${OMBRA_FETCHED_RESOURCES_DIR}"
    RESULT_VARIABLE ombra_fetch_rc
    OUTPUT_VARIABLE ombra_fetch_out
    ERROR_VARIABLE ombra_fetch_err)
if(NOT ombra_fetch_rc EQUAL 0)
    message(FATAL_ERROR "Fetching the embedded fonts and icons failed:\n${ombra_fetch_err}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${OMBRA_RESOURCE_MANIFEST}" "${CMAKE_CURRENT_SOURCE_DIR}/tools/resources/fetch.sh")

# Table order: the eighteen files that are not icons, then the icons in byte order of their names.
set(ombra_project_resources logo.png butterfly.png nocterel-logo.png vorelith-logo.svg)
set(ombra_fonts
    oxygen-light.ttf oxygen-regular.ttf oxygen-bold.ttf
    liberationsans-regular.ttf liberationsans-bold.ttf liberationserif-bold.ttf
    jost-medium.ttf jost-bold.ttf dejavusans.ttf quicksand-bold.ttf michroma-regular.ttf)
set(ombra_texts PluginCards.json PluginDesigns.xml ThirdPartyNotices.txt)

file(STRINGS "${OMBRA_RESOURCE_MANIFEST}" ombra_icon_lines REGEX "^file .*\\.svg$")
set(ombra_icons)
foreach(line IN LISTS ombra_icon_lines)
    string(REGEX REPLACE ".* " "" icon "${line}")
    list(APPEND ombra_icons "${icon}")
endforeach()
list(SORT ombra_icons COMPARE STRING)

set(OMBRA_RESOURCE_FILES)
foreach(name IN LISTS ombra_project_resources)
    list(APPEND OMBRA_RESOURCE_FILES "${CMAKE_CURRENT_SOURCE_DIR}/resources/${name}")
endforeach()
foreach(name IN LISTS ombra_fonts)
    list(APPEND OMBRA_RESOURCE_FILES "${OMBRA_FETCHED_RESOURCES_DIR}/${name}")
endforeach()
foreach(name IN LISTS ombra_texts)
    list(APPEND OMBRA_RESOURCE_FILES "${CMAKE_CURRENT_SOURCE_DIR}/resources/${name}")
endforeach()
foreach(name IN LISTS ombra_icons)
    list(APPEND OMBRA_RESOURCE_FILES "${OMBRA_FETCHED_RESOURCES_DIR}/${name}")
endforeach()
list(LENGTH OMBRA_RESOURCE_FILES ombra_resource_count)
if(NOT ombra_resource_count EQUAL 165)
    message(FATAL_ERROR "The resource table needs 165 files, the manifest gives ${ombra_resource_count}")
endif()

# The generator runs on the build machine; it is plain C++ with no JUCE.
add_executable(ombra_resource_table "${CMAKE_CURRENT_SOURCE_DIR}/tools/resources/ResourceTable.cpp")
set_target_properties(ombra_resource_table PROPERTIES CXX_STANDARD 17)

set(OMBRA_RESOURCES_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated/resources")
set(ombra_resource_outputs
    "${OMBRA_RESOURCES_GENERATED_DIR}/look/EmbeddedResources.h"
    "${OMBRA_RESOURCES_GENERATED_DIR}/EmbeddedResources.cpp")
foreach(path IN LISTS OMBRA_RESOURCE_FILES)
    get_filename_component(name "${path}" NAME)
    string(REPLACE "-" "" symbol "${name}")
    string(REGEX REPLACE "\\.([^.]*)$" "_\\1" symbol "${symbol}")
    list(APPEND ombra_resource_outputs "${OMBRA_RESOURCES_GENERATED_DIR}/Resource_${symbol}.cpp")
endforeach()

add_custom_command(
    OUTPUT ${ombra_resource_outputs}
    COMMAND ombra_resource_table "${OMBRA_RESOURCES_GENERATED_DIR}" ${OMBRA_RESOURCE_FILES}
    DEPENDS ombra_resource_table ${OMBRA_RESOURCE_FILES}
    COMMENT "Generating the table of ${ombra_resource_count} embedded resources"
    VERBATIM)
add_custom_target(ombra_resources DEPENDS ${ombra_resource_outputs})

list(FILTER ombra_resource_outputs INCLUDE REGEX "\\.cpp$")
list(APPEND OMBRA_GENERATED_SOURCES ${ombra_resource_outputs})

function(ombra_core_dependencies target)
    target_include_directories(${target} PUBLIC "${OMBRA_RESOURCES_GENERATED_DIR}")
    # Everything that includes the generated header waits for it.
    add_dependencies(${target} ombra_resources)
endfunction()
