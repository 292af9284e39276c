# Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting, as a host would, and
# runs the Standalone app; the editor tests need a display (xvfb-run).
file(GLOB OMBRA_HOSTING_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
find_package(X11 REQUIRED)
add_executable(hosting_tests ${OMBRA_HOSTING_SOURCES})
target_link_libraries(hosting_tests PRIVATE ombrathane_core ombra_juce_host GTest::gtest GTest::gtest_main X11::X11)
target_include_directories(hosting_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
# The VST3 interfaces, to hand a state straight to the component as a host's loading thread does.
target_include_directories(hosting_tests SYSTEM PRIVATE
    "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK")
target_compile_definitions(hosting_tests PRIVATE
    OMBRA_VST3_BUNDLE="${OMBRA_VST3_BUNDLE}" OMBRA_LV2_BUNDLE="${OMBRA_LV2_BUNDLE}"
    OMBRA_STANDALONE_APP="$<TARGET_FILE:Ombrathane_Standalone>")
add_dependencies(hosting_tests Ombrathane_VST3 Ombrathane_LV2 Ombrathane_Standalone)
# One display serves every test: windows of tests run side by side would overlap on it.
gtest_discover_tests(hosting_tests DISCOVERY_TIMEOUT 120 PROPERTIES RUN_SERIAL TRUE)

find_program(LV2INFO lv2info)
if(LV2INFO)
    # lv2info must list the bundle and its ports without complaint.
    add_test(NAME lv2info_lists_bundle
        COMMAND sh -c "out=$(LV2_PATH=\"$1\" \"$2\" urn:brivane:ombrathane-670 2>&1) || exit 1; echo \"$out\"; \
echo \"$out\" | grep -q 'Name: *Ombrathane 670' || exit 1; \
! echo \"$out\" | grep -qiE 'error|warning'" _ "${CMAKE_BINARY_DIR}/LV2" "${LV2INFO}")
endif()
