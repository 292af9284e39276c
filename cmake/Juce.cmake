# JUCE's modules, compiled by hand into static libraries: JUCE's own CMake helpers
# need a prebuilt juceaide that Debian 12's C library cannot run.

set(JUCE_MODULES_DIR "" CACHE PATH "A JUCE 9.0.x modules directory (fetched when empty)")

function(ombra_juce_version_ok dir out)
    set(ok FALSE)
    if(EXISTS "${dir}/juce_core/juce_core.h")
        file(STRINGS "${dir}/juce_core/juce_core.h" line REGEX "^  version:[ \t]+9\\.0\\.")
        if(line)
            set(ok TRUE)
        endif()
    endif()
    set(${out} ${ok} PARENT_SCOPE)
endfunction()

if(JUCE_MODULES_DIR)
    ombra_juce_version_ok("${JUCE_MODULES_DIR}" ok)
    if(NOT ok)
        message(FATAL_ERROR "JUCE_MODULES_DIR=${JUCE_MODULES_DIR} holds no JUCE 9.0.x modules")
    endif()
else()
    ombra_juce_version_ok("/usr/share/juce/modules" ok)
    if(ok)
        file(STRINGS "/usr/share/juce/modules/juce_core/juce_core.h" line REGEX "^  version:[ \t]+9\\.0\\.4")
    endif()
    if(ok AND line)
        set(JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "" FORCE)
    else()
        execute_process(
            COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tools/fetch-juce.sh"
            OUTPUT_VARIABLE fetched
            RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "Could not fetch JUCE's modules; pass -DJUCE_MODULES_DIR=...")
        endif()
        string(STRIP "${fetched}" fetched)
        string(REGEX REPLACE ".*\n" "" fetched "${fetched}")
        set(JUCE_MODULES_DIR "${fetched}" CACHE PATH "" FORCE)
    endif()
endif()
message(STATUS "JUCE modules: ${JUCE_MODULES_DIR}")

# JUCE 9.0.4's LV2 wrapper refuses a host that gives the block length as an 8-byte atom:Int. The
# mend (tools/patches) is applied to a copy of that one header in the build tree, which the include
# path finds before the modules directory: JUCE's files, fetched or passed in, stay as they are.
set(OMBRA_JUCE_OVERLAY_DIR "${CMAKE_BINARY_DIR}/juce-overlay")
function(ombra_juce_overlay header patchFile originalSha256 patchedSha256)
    set(original "${JUCE_MODULES_DIR}/${header}")
    set(overlaid "${OMBRA_JUCE_OVERLAY_DIR}/${header}")
    set(scratch "${CMAKE_BINARY_DIR}/juce-overlay.tmp")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patchFile}")
    find_program(OMBRA_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${scratch}")
    file(MAKE_DIRECTORY "${scratch}" "${OMBRA_JUCE_OVERLAY_DIR}")
    file(SHA256 "${original}" originalSum)
    execute_process(
        COMMAND "${OMBRA_PATCH_PROGRAM}" --forward --silent --no-backup-if-mismatch --reject-file=-
                -o "${scratch}/patched" "${original}" "${patchFile}"
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
        file(SHA256 "${scratch}/patched" patchedSum)
        if(originalSum STREQUAL originalSha256 AND NOT patchedSum STREQUAL patchedSha256)
            message(FATAL_ERROR "Patching ${original} gave an unexpected result (SHA-256 ${patchedSum})")
        endif()
        if(NOT originalSum STREQUAL originalSha256)
            message(WARNING "${original} is not JUCE 9.0.4's; ${patchFile} applied to it all the same")
        endif()
        get_filename_component(overlaidDir "${overlaid}" DIRECTORY)
        file(MAKE_DIRECTORY "${overlaidDir}")
        file(COPY_FILE "${scratch}/patched" "${overlaid}" ONLY_IF_DIFFERENT)
        message(STATUS "JUCE overlay: ${header} patched by ${patchFile}")
    else()
        file(REMOVE "${overlaid}")
        execute_process(
            COMMAND "${OMBRA_PATCH_PROGRAM}" --reverse --dry-run --silent -o "${scratch}/reversed" "${original}" "${patchFile}"
            RESULT_VARIABLE reversed OUTPUT_QUIET ERROR_QUIET)
        if(reversed EQUAL 0)
            message(STATUS "JUCE overlay: ${header} already carries ${patchFile}")
        else()
            message(WARNING "${patchFile} does not apply to ${original}: the LV2 plug-in is built with "
                            "JUCE's header as it is and refuses hosts that give an 8-byte atom:Int block length")
        endif()
    endif()
    file(REMOVE_RECURSE "${scratch}")
endfunction()
# The SHA-256 sums: of the header as juce-modules-source-data 9.0.4+ds-1 ships it, and of the copy
# patched from it.
ombra_juce_overlay(juce_audio_processors_headless/format_types/juce_LV2Common.h
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/patches/lv2-int-option-widths.patch"
    cb889b4867f2059515dac1a80516669d7e32315018dd15fdad17b4e6d17b06e6
    0258fdd30fe029a5e97ddf59c70494c2b5a5e704e7862f161f6072959072713b)

find_package(PkgConfig REQUIRED)
pkg_check_modules(OMBRA_SYSLIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng libjpeg libwebp zlib alsa)
find_package(Threads REQUIRED)
# JACK: JUCE loads libjack when the program runs; the build needs only its headers.
pkg_check_modules(OMBRA_JACK REQUIRED IMPORTED_TARGET jack)

set(OMBRA_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_processors_headless juce_audio_processors
    juce_audio_devices juce_audio_formats juce_audio_utils)

# Product identity: hosts key saved projects on these codes and URIs; never change them.
set(OMBRA_PRODUCT_DEFINITIONS
    JucePlugin_Name="Ombrathane 670"
    JucePlugin_Desc="Variable-mu tube limiter"
    JucePlugin_Manufacturer="Brivane"
    JucePlugin_ManufacturerWebsite=""
    JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x42726976
    JucePlugin_PluginCode=0x4f6d3637
    JucePlugin_CFBundleIdentifier=com.brivane.ombrathane670
    JucePlugin_LV2URI="urn:brivane:ombrathane-670"
    JucePlugin_LV2PluginClass=LimiterPlugin
    JucePlugin_Vst3Category="Fx|Dynamics"
    JucePlugin_Vst3ComponentFlags=0
    JucePlugin_VSTUniqueID=0x4f6d3637
    JucePlugin_VSTNumMidiInputs=16
    JucePlugin_VSTNumMidiOutputs=16
    JucePlugin_Version=${PROJECT_VERSION}
    JucePlugin_VersionString="${PROJECT_VERSION}"
    JucePlugin_VersionCode=0x10000
    JucePlugin_IsSynth=0
    JucePlugin_WantsMidiInput=0
    JucePlugin_ProducesMidiOutput=0
    JucePlugin_IsMidiEffect=0
    JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Enable_ARA=0
    JucePlugin_Enable_IAA=0
    JucePlugin_Build_VST=0
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_LV2=1
    JucePlugin_Build_VST3=1
    JucePlugin_Build_Standalone=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

set(OMBRA_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_OPUS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<$<CONFIG:Debug>:DEBUG=1>
    $<$<CONFIG:Debug>:_DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
foreach(m IN LISTS OMBRA_JUCE_MODULES)
    list(APPEND OMBRA_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

# Sources of one module: its top-level juce_<module>*.cpp and *.c files, less the
# codecs Debian strips and the formats this product does not build.
function(ombra_module_sources module out)
    file(GLOB srcs "${JUCE_MODULES_DIR}/${module}/${module}*.cpp" "${JUCE_MODULES_DIR}/${module}/${module}*.c")
    list(FILTER srcs EXCLUDE REGEX "_(flac|ogg|opus|opusfile|libjpg|libpng|libwebp)[^/]*\\.c$")
    list(FILTER srcs EXCLUDE REGEX "_ara\\.cpp$|_lv2_libs\\.cpp$")
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# The modules every target shares.
set(OMBRA_JUCE_COMMON_SOURCES)
foreach(m juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
          juce_audio_basics juce_audio_devices juce_audio_formats)
    ombra_module_sources(${m} s)
    list(APPEND OMBRA_JUCE_COMMON_SOURCES ${s})
endforeach()
set(OMBRA_JUCE_PROCESSOR_SOURCES)
foreach(m juce_audio_processors_headless juce_audio_processors juce_audio_utils)
    ombra_module_sources(${m} s)
    list(APPEND OMBRA_JUCE_PROCESSOR_SOURCES ${s})
endforeach()

# Includes and definitions only: the system's own library compiles against these,
# and each program picks the JUCE build it links (with or without plug-in hosting).
add_library(ombra_juce_headers INTERFACE)
target_include_directories(ombra_juce_headers SYSTEM INTERFACE "${OMBRA_JUCE_OVERLAY_DIR}" "${JUCE_MODULES_DIR}"
    ${OMBRA_JACK_INCLUDE_DIRS})
target_compile_definitions(ombra_juce_headers INTERFACE ${OMBRA_JUCE_DEFINITIONS} ${OMBRA_PRODUCT_DEFINITIONS})

function(ombra_juce_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_compile_definitions(${name} PUBLIC ${ARG_DEFINITIONS})
    target_compile_options(${name} PRIVATE -w)
    target_link_libraries(${name} PUBLIC ombra_juce_headers PkgConfig::OMBRA_SYSLIBS Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

ombra_juce_library(ombra_juce_common SOURCES ${OMBRA_JUCE_COMMON_SOURCES})
ombra_juce_library(ombra_juce SOURCES ${OMBRA_JUCE_PROCESSOR_SOURCES})
target_link_libraries(ombra_juce PUBLIC ombra_juce_common)

# The same processor modules with VST3 and LV2 hosting, for tests that load the built bundles.
set(OMBRA_LV2_SDK "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/LV2_SDK")
ombra_juce_library(ombra_juce_host
    SOURCES ${OMBRA_JUCE_PROCESSOR_SOURCES}
            "${JUCE_MODULES_DIR}/juce_audio_processors_headless/juce_audio_processors_headless_lv2_libs.cpp"
    DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
set(OMBRA_LV2_INCLUDES
    "${OMBRA_LV2_SDK}" "${OMBRA_LV2_SDK}/lv2" "${OMBRA_LV2_SDK}/serd" "${OMBRA_LV2_SDK}/sord"
    "${OMBRA_LV2_SDK}/sord/src" "${OMBRA_LV2_SDK}/sratom" "${OMBRA_LV2_SDK}/lilv" "${OMBRA_LV2_SDK}/lilv/src")
target_include_directories(ombra_juce_host SYSTEM PRIVATE ${OMBRA_LV2_INCLUDES}
    "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK")
target_link_libraries(ombra_juce_host PUBLIC ombra_juce_common)
set_target_properties(ombra_juce_host PROPERTIES EXCLUDE_FROM_ALL ON)
