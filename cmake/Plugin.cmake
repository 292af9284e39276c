# The plug-in formats: VST3 and LV2 bundles and the Standalone app, each a thin
# JUCE wrapper around the system's library.

set(OMBRA_PRODUCT_NAME "Ombrathane 670")
set(OMBRA_CLIENT_DIR "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(OMBRA_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(WRITE "${OMBRA_GENERATED_DIR}/JuceLV2Defines.h"
    "#pragma once\n// The LV2 URI and plug-in class come from the compiler's command line.\n")

set(OMBRA_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where the VST3 bundle is installed")
set(OMBRA_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where the LV2 bundle is installed")
set(OMBRA_APP_INSTALL_DIR "$ENV{HOME}/.local/bin" CACHE PATH "Where the Standalone app is installed")

# The licences of the embedded fonts and icons and of the libraries JUCE compiles in travel with
# every build: inside each bundle and beside the app.
set(OMBRA_NOTICES_FILE "${CMAKE_CURRENT_SOURCE_DIR}/resources/ThirdPartyNotices.txt")

# Hidden visibility alone still exports libstdc++'s template instances: a version
# script keeps exactly the format's entry points.
function(ombra_export_only target)
    set(script "${OMBRA_GENERATED_DIR}/${target}.exports")
    list(JOIN ARGN "; " symbols)
    file(WRITE "${script}" "{ global: ${symbols}; local: *; };\n")
    target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
endfunction()

function(ombra_wrapper target kind source)
    add_library(${target} ${kind} "${OMBRA_CLIENT_DIR}/${source}")
    target_include_directories(${target} PRIVATE "${OMBRA_GENERATED_DIR}")
    target_include_directories(${target} SYSTEM PRIVATE ${OMBRA_LV2_INCLUDES}
        "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK")
    target_link_libraries(${target} PRIVATE ombrathane_core ombra_juce)
    target_compile_options(${target} PRIVATE -w)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${OMBRA_PRODUCT_NAME}"
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Only the wrapper's entry points stay visible.
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# VST3: <name>.vst3/Contents/x86_64-linux/<name>.so plus Contents/Resources/moduleinfo.json
set(OMBRA_VST3_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/VST3/${OMBRA_PRODUCT_NAME}.vst3")
ombra_wrapper(Ombrathane_VST3 MODULE juce_audio_plugin_client_VST3.cpp)
set_target_properties(Ombrathane_VST3 PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${OMBRA_VST3_BUNDLE}/Contents/x86_64-linux")
ombra_export_only(Ombrathane_VST3 GetPluginFactory ModuleEntry ModuleExit)

add_executable(ombra_vst3_manifest_helper "${OMBRA_CLIENT_DIR}/VST3/juce_VST3ManifestHelper.cpp")
target_link_libraries(ombra_vst3_manifest_helper PRIVATE ombra_juce_headers)
target_include_directories(ombra_vst3_manifest_helper SYSTEM PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK")
target_compile_options(ombra_vst3_manifest_helper PRIVATE -w)
add_custom_command(TARGET Ombrathane_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${OMBRA_VST3_BUNDLE}/Contents/Resources"
    COMMAND ombra_vst3_manifest_helper > "${OMBRA_VST3_BUNDLE}/Contents/Resources/moduleinfo.json"
    COMMAND "${CMAKE_COMMAND}" -E copy "${OMBRA_NOTICES_FILE}" "${OMBRA_VST3_BUNDLE}/Contents/Resources/"
    VERBATIM)
add_dependencies(Ombrathane_VST3 ombra_vst3_manifest_helper)

# LV2: <name>.lv2/<name>.so with the turtle files the manifest helper writes beside it.
set(OMBRA_LV2_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/LV2/${OMBRA_PRODUCT_NAME}.lv2")
ombra_wrapper(Ombrathane_LV2 MODULE juce_audio_plugin_client_LV2.cpp)
set_target_properties(Ombrathane_LV2 PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${OMBRA_LV2_BUNDLE}")
ombra_export_only(Ombrathane_LV2 lv2_descriptor lv2ui_descriptor)

add_executable(ombra_lv2_manifest_helper "${OMBRA_CLIENT_DIR}/LV2/juce_LV2ManifestHelper.cpp")
# It loads the built plug-in, so it carries the same sanitizer runtime.
target_link_libraries(ombra_lv2_manifest_helper PRIVATE ${CMAKE_DL_LIBS} ombra_sanitize)
target_compile_options(ombra_lv2_manifest_helper PRIVATE -w)
add_custom_command(TARGET Ombrathane_LV2 POST_BUILD
    COMMAND ombra_lv2_manifest_helper "$<TARGET_FILE:Ombrathane_LV2>"
    COMMAND "${CMAKE_COMMAND}" -E copy "${OMBRA_NOTICES_FILE}" "${OMBRA_LV2_BUNDLE}/"
    VERBATIM)
add_dependencies(Ombrathane_LV2 ombra_lv2_manifest_helper)

# Standalone app.
add_executable(Ombrathane_Standalone "${OMBRA_CLIENT_DIR}/juce_audio_plugin_client_Standalone.cpp")
target_link_libraries(Ombrathane_Standalone PRIVATE ombrathane_core ombra_juce)
target_compile_options(Ombrathane_Standalone PRIVATE -w)
set_target_properties(Ombrathane_Standalone PROPERTIES OUTPUT_NAME "${OMBRA_PRODUCT_NAME}"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/Standalone")
add_custom_command(TARGET Ombrathane_Standalone POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy "${OMBRA_NOTICES_FILE}" "${CMAKE_CURRENT_BINARY_DIR}/Standalone/"
    VERBATIM)

# A changed notices file relinks each target, so its copy is renewed.
foreach(target Ombrathane_VST3 Ombrathane_LV2 Ombrathane_Standalone)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${OMBRA_NOTICES_FILE}")
endforeach()

install(DIRECTORY "${OMBRA_VST3_BUNDLE}" DESTINATION "${OMBRA_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${OMBRA_LV2_BUNDLE}" DESTINATION "${OMBRA_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:Ombrathane_Standalone>" DESTINATION "${OMBRA_APP_INSTALL_DIR}"
    RENAME ombrathane-670)
# The app has no bundle: its notices lie beside it under its own name.
install(FILES "${OMBRA_NOTICES_FILE}" DESTINATION "${OMBRA_APP_INSTALL_DIR}"
    RENAME ombrathane-670-ThirdPartyNotices.txt)

if(APPLE)
    # An Audio Unit target belongs here on macOS; it is not built on this platform.
endif()
