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

# A bare LV2 host with no JUCE in it: dlopen, lv2_descriptor, instantiate with each block length
# a host may give. It carries the sanitizer runtime of the plug-in it loads.
add_executable(bare_lv2_host_tests "${CMAKE_CURRENT_LIST_DIR}/lv2host/BareLv2HostTest.cpp")
target_include_directories(bare_lv2_host_tests SYSTEM PRIVATE "${OMBRA_LV2_SDK}/lv2")
target_link_libraries(bare_lv2_host_tests PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS} ombra_sanitize)
target_compile_definitions(bare_lv2_host_tests PRIVATE
    OMBRA_LV2_BUNDLE="${OMBRA_LV2_BUNDLE}" OMBRA_LV2_BINARY="$<TARGET_FILE:Ombrathane_LV2>")
add_dependencies(bare_lv2_host_tests Ombrathane_LV2)
gtest_discover_tests(bare_lv2_host_tests DISCOVERY_TIMEOUT 120)

# The Standalone app on a JACK server that the test starts (Debian's jackd2, dummy backend) and
# stops; its app window shares the one display, so it runs alone.
find_program(OMBRA_JACKD jackd)
add_executable(standalone_jack_tests "${CMAKE_CURRENT_LIST_DIR}/jack/StandaloneJackTest.cpp")
target_link_libraries(standalone_jack_tests PRIVATE ombrathane_core ombra_juce PkgConfig::OMBRA_JACK GTest::gtest GTest::gtest_main)
target_compile_definitions(standalone_jack_tests PRIVATE
    OMBRA_JACKD="${OMBRA_JACKD}" OMBRA_STANDALONE_APP="$<TARGET_FILE:Ombrathane_Standalone>")
add_dependencies(standalone_jack_tests Ombrathane_Standalone)
gtest_discover_tests(standalone_jack_tests DISCOVERY_TIMEOUT 120 PROPERTIES RUN_SERIAL TRUE)
